#pragma once

#include "app/model/avatar.h"
#include "app/model/device.h"
#include "app/model/profile.h"
#include "app/model/web_history_record.h"
#include "app/services/web_history_table.h"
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

// The family's records by id, as they were when a table's rows were made (the table
// filters on worker threads, so its rows never read the page's own maps).
struct WebHistoryNames {
    QHash<QString, std::shared_ptr<const Avatar>> avatars;
    QHash<QString, std::shared_ptr<const Profile>> modes;
    QHash<QString, std::shared_ptr<const Device>> devices;
};

// The rows the table lists: a table of the stream with the family's names, both shared,
// so a new table or new names make new rows without a pass over them.
class WebHistoryPageRows final : public TableRows {
public:
    WebHistoryPageRows(WebHistoryRows table, std::shared_ptr<const WebHistoryNames> names)
        : table_(std::move(table)), names_(std::move(names)) {}
    int size() const override { return int(table_.size()); }
    const WebHistoryRecord& record(int row) const { return table_[std::size_t(row)]; }
    // Stable across the growing tables: the record's group.
    const QString& key(int row) const { return table_.row(std::size_t(row))->key; }
    std::shared_ptr<const Avatar> avatar(int row) const;
    std::shared_ptr<const Profile> mode(int row) const;
    std::shared_ptr<const Device> device(int row) const;
    // The avatar's, mode's and device's names, or empty when unknown.
    QString userName(int row) const;
    QString modeName(int row) const;
    QString deviceName(int row) const;

private:
    WebHistoryRows table_;
    std::shared_ptr<const WebHistoryNames> names_;
};

// Which web sites the children visited in the browser extension, allowed or blocked,
// with the pages seen, their times and durations. Read only: a row opens the visit's
// pages; an address is copied from a row's menu or with Ctrl+C. Titles, addresses and
// categories come from web pages and are always shown as plain text.
class MobileWebHistoryView : public BaseState {
    Q_OBJECT
public:
    using Rows = WebHistoryRows;
    using OnRows = std::function<void(Rows)>;  // the whole table so far, shared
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
    void deliver();
    void showRowMenu(const QPoint& at);
    QWidget* pageEntry(const WebHistoryPage& page, QWidget* parent);

    Dependencies dependencies_;
    // Replaced whole when one of the family's lists changes, so rows made before keep theirs.
    std::shared_ptr<const WebHistoryNames> names_ = std::make_shared<const WebHistoryNames>();
    // The newest table of the stream.
    WebHistoryRows records_;
    bool hasRecords_ = false;
    TableEngine::DataHandler onRows_;
    int feedGeneration_ = 0;

    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> panel_;
    QPointer<AdvancedTableWidget> table_;
};
