#pragma once

#include "app/utils/value_stream_controller.h"

#include <QString>

// The most recent incoming application link, for the screens that act on links. One
// per process state; the service container hands out the same object. Nothing feeds
// it on the desktop.
class AppLinkService {
public:
    static AppLinkService& instance();

    // Starts without a value; a new listener hears the last link at once.
    ValueStreamController<QString> links;
};
