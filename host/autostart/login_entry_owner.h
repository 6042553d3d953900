#pragma once

#include <QString>

#include <functional>
#include <optional>

// Decides whether a copy of the program may point the log-in entry (and the program's own
// entry) at the data folder it holds. Any copy can be started on any folder, so without
// this a child could start one on an empty folder and make the next log-in open that
// instead of the family's. The entry keeps the folder it names while another copy holds
// that folder, or while a device is signed in there; a parent who moves the family
// elsewhere signs out of the old folder first.
class LoginEntryOwner {
public:
    struct FolderFacts {
        // Another running copy holds the folder.
        bool heldElsewhere = false;
        // Someone is signed in on that folder: it is a family's.
        bool signedIn = false;
    };
    using FactsOf = std::function<FolderFacts(const QString& folder)>;

    // Why the entry must keep naming `entryFolder` (a sentence for the output), or nothing
    // when the copy holding `ownFolder` may write it: there is no entry, it names this same
    // folder, or the folder it names is neither held nor signed in.
    static std::optional<QString> keepsOtherFolder(const std::optional<QString>& entryFolder, const QString& ownFolder,
                                                   const FactsOf& factsOf = &LoginEntryOwner::factsOf);

    // What the folder's lock and its embedded sign-in say about `folder`.
    static FolderFacts factsOf(const QString& folder);
    // Whether the embedded back end keeps a signed-in user in `folder` (its persisted
    // sign-in, which a sign-out removes).
    static bool hasSignedInUser(const QString& folder);
    // The file the embedded back end keeps its signed-in user in.
    static QString signedInUserFile(const QString& folder);
};
