#pragma once

#include "app/utils/enum_support.h"

#include <functional>
#include <vector>

// The kinds of connection the computer has, as a connectivity monitor reports them.
KESTROVA_ENUM(ConnectivityResult, bluetooth, wifi, ethernet, mobile, none, vpn, other)

// Reports the computer's current connections and tells of every change.
class ConnectivityMonitor {
public:
    using Kinds = std::vector<ConnectivityResult>;
    using ChangeListener = std::function<void(const Kinds&)>;

    virtual ~ConnectivityMonitor() = default;

    virtual Kinds checkConnectivity() const = 0;
    // One listener; a later call replaces it.
    virtual void onChange(ChangeListener listener) = 0;
};
