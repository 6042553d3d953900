/*
 * Finds the published desktop version in an HTML page and decides whether it is newer than the
 * installed one. fromVersionsPage() parses the page, searches the tree for the element of the
 * wanted platform and copies two attributes into a status. The other methods work on that copy
 * alone: canUpdate() compares versions number by number, and downloadUrl() lets only usable web
 * links through. Whatever cannot be read ends as an absent value or a plain false, not as an
 * error.
 */
#include "app/ui/update_available/desktop_version_status.h"

#include <QStringList>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The whole-number pieces of the part before the first blank; none when a piece is not
// a number.
std::optional<std::vector<qint64>> desktopVersionPieces(const QString& text) {
    // Trimmed first, since a leading blank would make the first section empty. "1.40.2 + 410"
    // gives "1.40.2" and so the pieces 1, 40 and 2; the build number plays no part.
    const QString head = text.trimmed().section(u' ', 0, 0);
    if (head.isEmpty()) return std::nullopt;
    std::vector<qint64> pieces;
    for (const QString& piece : head.split(u'.')) {
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        // Also reached for an empty piece, as in "1..2", and for a number too large for 64 bits.
        if (!ok || value < 0) return std::nullopt;
        pieces.push_back(value);
    }
    return pieces;
}

QString desktopVersionAttribute(xmlNode* node, const char* name) {
    // libxml2 returns an allocated copy that the caller must release with xmlFree, so the text is
    // converted before that.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// Depth first, document order; iterative so a deeply nested page cannot exhaust the stack.
xmlNode* desktopVersionElement(xmlNode* root, const QString& platform) {
    std::vector<xmlNode*> stack;
    for (xmlNode* node = root; node; node = node->next) stack.push_back(node);
    // The stack is popped from its end, so siblings go on in reverse for the first to come off
    // first. The children below are inserted reversed for the same reason.
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        xmlNode* node = stack.back();
        stack.pop_back();
        if (node->type != XML_ELEMENT_NODE) continue;
        if (xmlHasProp(node, reinterpret_cast<const xmlChar*>("platform")) &&
            desktopVersionAttribute(node, "platform") == platform)
            return node;
        std::vector<xmlNode*> children;
        for (xmlNode* child = node->children; child; child = child->next) children.push_back(child);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

}  // namespace

bool DesktopVersionStatus::canUpdate(const QString& installed) const {
    if (!version) return false;
    const auto published = desktopVersionPieces(*version);
    const auto current = desktopVersionPieces(installed);
    if (!published || !current) return false;
    // Pieces compare as numbers, so published 1.10 beats installed 1.9. If the installed version
    // has more pieces, as 1.40.2 against 1.40, the loop ends without a difference and the answer
    // is false.
    for (std::size_t i = 0; i < published->size(); ++i) {
        // A published piece beyond the installed ones: newer unless it is 0.
        const qint64 mine = i < current->size() ? (*current)[i] : 0;
        if (mine < (*published)[i]) return true;
        if (mine > (*published)[i]) return false;
    }
    return false;
}

std::optional<QString> DesktopVersionStatus::downloadUrl() const {
    if (!href) return std::nullopt;
    const QUrl url(href->trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host test turns away relative links such as "/download", and the scheme test everything
    // but web addresses, file links for example.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s)) return std::nullopt;
    return url.toString();
}

DesktopVersionStatus DesktopVersionStatus::fromVersionsPage(const QByteArray& html, const QString& platform) {
    if (html.isEmpty()) return {};
    // No network access and no error output: the page is read as it came.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER;
    // The pointer frees the whole tree on every return. The status keeps converted copies, so it
    // doesn't depend on the tree.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
        htmlReadMemory(html.constData(), int(html.size()), nullptr, "UTF-8", options), xmlFreeDoc);
    if (!document) return {};
    xmlNode* element = desktopVersionElement(xmlDocGetRootElement(document.get()), platform);
    if (!element) return {};
    DesktopVersionStatus status;
    // Tested separately because a missing attribute must stay absent, while one that is present
    // but empty becomes an empty string.
    if (xmlHasProp(element, reinterpret_cast<const xmlChar*>("version")))
        status.version = desktopVersionAttribute(element, "version");
    if (xmlHasProp(element, reinterpret_cast<const xmlChar*>("href")))
        status.href = desktopVersionAttribute(element, "href");
    return status;
}

QString DesktopVersionStatus::platformValue(bool isProd) { return isProd ? u"MacOS"_s : u"MacOS-staging"_s; }
