/*
 * Turns a status code into its fixed English text with a single switch that keeps no state, so
 * threads may call it at the same time.
 */
#include "platform/http/reason_phrase.h"

QByteArray platform::reasonPhrase(int status) {
    switch (status) {
    // The literal is copied into the returned QByteArray, so the caller owns its bytes.
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Codes without a case still get a non-empty phrase: 418 gives "Status".
    default: return "Status";
    }
}
