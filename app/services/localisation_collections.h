#pragma once

#include "app/utils/lang_enum.h"
#include "app/utils/localisation_new.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"
#include "platform/firestore/firestore.h"

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

// The per-language collections of the translation editor: "localisations_<code>",
// one document per text, named by LocalisationNew::id. The language is the
// collection's, not a field of the document.
class LocalisationCollections {
public:
    using TextsCallback = std::function<void(const platform::Expected<std::vector<LocalisationNew>>&)>;

    explicit LocalisationCollections(platform::firestore::Firestore& firestore) : firestore_(firestore) {}

    static QString collectionName(LangEnum language) { return u"localisations_" + LangEnumExt::code(language); }
    platform::firestore::CollectionReference collectionRef(LangEnum language) const;

    // None when the document does not exist; a document whose texts are missing fails.
    QCoro::Task<platform::Expected<std::optional<LocalisationNew>>> getById(QString id, LangEnum language) const;
    // Merges the text into its language's collection under its id.
    QCoro::Task<platform::Expected<void>> save(LocalisationNew text) const;
    QCoro::Task<platform::Expected<void>> remove(QString id, LangEnum language) const;
    // Every document of the collection, again on every change (instrumented as
    // "LocalisationServiceNew.stream").
    [[nodiscard]] platform::Subscription stream(LangEnum language, TextsCallback callback) const;
    // One read of the whole collection (instrumented as "LocalisationServiceNew.getAllByLang").
    QCoro::Task<platform::Expected<std::vector<LocalisationNew>>> getAllByLang(LangEnum language) const;

    static platform::Expected<std::vector<LocalisationNew>> read(LangEnum language,
                                                                 const platform::firestore::QuerySnapshot& snapshot);

private:
    platform::firestore::Firestore& firestore_;
};
