#pragma once

#include "app/dialogs/image_picker_filter.h"
#include "app/dialogs/image_picker_model.h"
#include "app/model/image_gallery_picture.h"
#include "app/widget/base/account_facts.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/subscription_bag.h"
#include "platform/core/expected.h"
#include "platform/core/subscription.h"

#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class ActivityImageWidgetNew;
class InputField;
class PictureGridView;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// Where a parent chooses the picture of an activity, template, goal or bonus: the
// service's shared pictures and the family's own, searched by meaning (the text in
// English, as word stems, against the stems each picture is tagged with). A manager adds
// pictures to the family's gallery and deletes them. It closes with the chosen address,
// an empty text for no picture, or no value when closed without applying.
class ImagePickerDialog : public BasicDialogHead {
    Q_OBJECT
public:
    using PicturesCallback = std::function<void(const std::vector<ImageGalleryPicture>&)>;

    struct Dependencies {
        AccountFacts facts;  // the family's id and whether the user manages it
        std::function<platform::Subscription(PicturesCallback)> sharedPictures;
        std::function<platform::Subscription(QString accountId, PicturesCallback)> accountPictures;
        // Writes not waited for (the gallery logs their failures).
        std::function<void(const ImageGalleryPicture&)> updateShared;
        std::function<void(const ImageGalleryPicture&, QString accountId)> addToAccount;
        std::function<void(QString pictureId, QString accountId)> removeFromAccount;
        std::function<QStringList(const QString&)> stem;
        // The text in English; none when no translation could be had.
        std::function<QCoro::Task<std::optional<QString>>(QString)> translate;
        std::function<platform::Timestamp()> now;
        // Lets the user choose a picture file and starts its upload as "activity/" + name
        // + ".jpg": the address at once, none when nothing was chosen, an error when the
        // file was refused (too large, unreadable).
        std::function<QCoro::Task<platform::Expected<std::optional<QString>>>(QString name)> pickAndUpload;
        // Uploads that gave up after all their tries, by address.
        std::function<platform::Subscription(std::function<void(const QString& url)>)> uploadFailures;
        // The delete confirmation; true when confirmed.
        std::function<QCoro::Task<bool>(QWidget* from)> confirmDelete;
    };

    struct Options {
        std::optional<QString> currentUrl;
        std::optional<QString> searchText;
    };

    static constexpr int kDebounceMs = 500;
    static constexpr int kColumns = 5;
    static constexpr int kCellSpacing = 8;

    ImagePickerDialog(Options options, Dependencies dependencies, QWidget* parent = nullptr);
    ~ImagePickerDialog() override;

    // Shows the dialog over the window of `from`: the chosen address, an empty optional
    // for no picture, or none when it was closed without applying.
    static QCoro::Task<std::optional<std::optional<QString>>> open(QWidget* from, Options options,
                                                                   Dependencies dependencies);

    // The search step: with a changed text (or `forceUpdate`) the filtering is scheduled
    // kDebounceMs later (runPendingFilter).
    void onFilterImages(bool forceUpdate = false);
    // The debounced filtering, as its timer runs it (tests call it).
    void runPendingFilter();
    bool filterPending() const { return debounce_.isActive() || pending_; }

    void setImageGalleryPictures(const std::vector<ImageGalleryPicture>& pictures);
    void setAccountImageGalleryPictures(const std::vector<ImageGalleryPicture>& pictures);
    bool isAccountCustomImage(const QString& url) const;
    void changePicture(const std::optional<QString>& url);
    void addNewImage();
    void deleteAccountImage(const QString& url);
    // Apply: marks a newly chosen shared picture used and closes with the choice.
    QCoro::Task<bool> apply();

    bool loading() const { return loading_; }
    const std::optional<QString>& selectedUrl() const { return selected_; }
    const std::optional<std::vector<ImageGalleryPicture>>& searchResults() const { return results_; }
    const std::optional<std::vector<ImageGalleryPicture>>& otherPictures() const { return others_; }
    PictureGridView* resultsGrid() const { return resultsGrid_; }
    PictureGridView* othersGrid() const { return othersGrid_; }
    InputField* searchField() const { return search_; }
    // Filterings finished so far, and translations asked for.
    int filterRuns() const { return filterRuns_; }
    int translations() const { return translations_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImagePickerDialog(Options options, Dependencies dependencies, QWidget* parent, QWidget* content);
    void build(QWidget* content);
    QCoro::Task<void> filter(int generation, QString query, bool forceUpdate);
    // Puts the held results and other pictures into the grids.
    void showFiltered();
    void redraw();
    void onCellChosen(PictureGridView* grid, const QModelIndex& index, QPoint at);
    void uploadFailed(const QString& url);
    void followAccount(const std::optional<QString>& accountId);
    void showError(const QString& key);

    Options options_;
    Dependencies dependencies_;
    SubscriptionBag subscriptions_;
    platform::Subscription accountGallery_;
    std::optional<QString> accountId_;
    bool manager_ = false;
    std::optional<QString> selected_;
    std::vector<ImageGalleryPicture> shared_;
    std::vector<ImageGalleryPicture> account_;
    bool sharedArrived_ = false;
    bool accountArrived_ = false;
    std::optional<std::vector<ImageGalleryPicture>> results_;
    std::optional<std::vector<ImageGalleryPicture>> others_;
    QString lastQuery_;
    bool pendingForce_ = false;
    bool pending_ = false;
    bool loading_ = true;
    int generation_ = 0;
    int filterRuns_ = 0;
    int translations_ = 0;
    std::optional<std::pair<QString, QString>> lastTranslation_;
    // Pictures this dialog uploaded: address → gallery id, so a failed upload's entry goes.
    QHash<QString, QString> uploaded_;
    QTimer debounce_;

    QWidget* content_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* previewHolder_ = nullptr;
    ActivityImageWidgetNew* previewTile_ = nullptr;
    QWidget* clearSelection_ = nullptr;
    InputField* search_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* noMatch_ = nullptr;
    QLabel* resultsHeading_ = nullptr;
    QLabel* othersHeading_ = nullptr;
    PictureGridView* resultsGrid_ = nullptr;
    PictureGridView* othersGrid_ = nullptr;
    ImagePickerModel* resultsModel_ = nullptr;
    ImagePickerModel* othersModel_ = nullptr;
};
