#pragma once

namespace platform {
class Storage;
}

// The handle on the file storage that services are given.
class FirebaseStorageProvider {
public:
    explicit FirebaseStorageProvider(platform::Storage& storage) : storage_(storage) {}

    platform::Storage& instance() const { return storage_; }

private:
    platform::Storage& storage_;
};
