#pragma once

namespace platform::firestore {
class Firestore;
}

// The handle on the document store that services are given; the embedded store
// today, a networked one later, without the services noticing.
class FirestoreProvider {
public:
    explicit FirestoreProvider(platform::firestore::Firestore& firestore) : firestore_(firestore) {}

    platform::firestore::Firestore& instance() const { return firestore_; }

private:
    platform::firestore::Firestore& firestore_;
};
