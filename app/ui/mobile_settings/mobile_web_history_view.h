#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/web_history_record.h"
#include "app/widget/base/base_state.h"
#include "app/widget/live_source.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;

// One visit row as the table lists it, with the family's names as they were when the
// row was made (the table filters on worker threads, so rows carry their own texts).
struct WebHistoryPageRow {
    std::shared_ptr<const WebHistoryRecord> record;
    QString key;     // stable across the growing lists: the record's group
    QString user;    // the avatar's name, or empty when unknown
    QString mode;    // the mode's display name, or empty when unknown
    QString device;  // the device's name, or empty when unknown
    // The family's records, shared with the page's maps (a row never copies them).
    std::shared_ptr<const Avatar> avatar;
    std::shared_ptr<const Profile> modeRecord;
    std::shared_ptr<const Device> deviceRecord;
};

// Which web sites the children visited in the browser extension, allowed or blocked,
// with the pages seen, their times and durations. Read only: a row opens the visit's
// pages; an address is copied from a row's menu or with Ctrl+C. Titles, addresses and
// categories come from web pages and are always shown as plain text.
class MobileWebHistoryView : public BaseState {
    Q_OBJECT
public:
    using Rows = std::vector<WebHistoryRecord>;
    using OnRows = std::function<void(Rows)>;  // the whole table so far, the page's to keep
    struct Dependencies {
        AccountFacts facts;
        LiveSource<std::vector<Avatar>> avatars;
        LiveSource<std::vector<Profile>> modes;
        LiveSource<std::vector<Device>> devices;
        std::function<platform::Timestamp()> now;  // the corrected clock
        // The account's merged visits starting in the range, newest end first; each call
        // is the whole table so far. None without an account.
        std::function<std::optional<platform::Subscription>(const TableDateRange& range, OnRows onRows)> history;
        // Opens an http or https address in the browser (the desktop's own when empty).
        std::function<bool(const QUrl&)> openUrl;
        std::function<void(const QString&)> copyText;  // the clipboard when empty
        AdvancedTableWidget::Dependencies table;
    };

    static constexpr int kRowHeight = 64;

    explicit MobileWebHistoryView(Dependencies dependencies, QWidget* parent = nullptr);
    ~MobileWebHistoryView() override;

    AdvancedTableWidget* table() const { return table_; }

    // A page's address as listed: path and query of a URL with an authority, "/" when
    // both are empty; any other text unchanged.
    static QString pagePath(const QString& url);
    // Whether the address may be handed to the browser: http and https only.
    static bool isOpenable(const QString& url);
    // The visit mark: red block when blocked, green check when allowed.
    static QColor markColor(const WebHistoryRecord& record);
    static char16_t markGlyph(const WebHistoryRecord& record);
    // "{} pages" with the count.
    static QString pagesCountText(const WebHistoryRecord& record);
    static qint64 pageSeconds(const WebHistoryPage& page);

    // The shown row's site address (its domain), or empty.
    QString currentAddress() const;
    // Copies the current row's address (Ctrl+C and the row menu).
    void copyCurrentAddress();
    // The detail of a record, and showing it over the window.
    QWidget* makeDetail(const WebHistoryRecord& record);
    void openDetail(const WebHistoryRecord& record);
    // Opens a page's address when it is http or https; false when refused or it failed.
    bool openAddress(const QString& url);
    void copyAddress(const QString& url);

protected:
    QCoro::Task<void> postInit() override;
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTable();
    AdvancedTableWidget::Settings settings();
    std::vector<WebHistoryPageRow> rowsOf() const;
    void deliver();
    void showRowMenu(const QPoint& at);
    QWidget* pageEntry(const WebHistoryPage& page, QWidget* parent);

    Dependencies dependencies_;
    QHash<QString, std::shared_ptr<const Avatar>> avatars_;
    QHash<QString, std::shared_ptr<const Profile>> modes_;
    QHash<QString, std::shared_ptr<const Device>> devices_;
    // Each row's key (its group's), made when its table arrives.
    std::vector<QString> keys_;
    // The newest table of the stream, shared with the rows made from it.
    std::vector<std::shared_ptr<const WebHistoryRecord>> records_;
    bool hasRecords_ = false;
    TableEngine::DataHandler onRows_;
    int feedGeneration_ = 0;

    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<AdvancedTableWidget> table_;
};
