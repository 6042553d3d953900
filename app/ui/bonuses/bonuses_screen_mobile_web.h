#pragma once

#include "app/enum/toast_type.h"
#include "app/model/bonus.h"
#include "app/widget/live_source.h"
#include "app/widget/table/advanced_table_widget.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class NetworkPicture;

// One bonus as the page lists it, with the texts worked out when the list arrived (the
// table's worker threads only read them).
struct BonusesPageRow {
    Bonus bonus;
    QString name;
    QString description;
    QString tokens;  // "+25%", "0%", "-20%"
    QString gems;
};

// The parent's list of the family's bonuses: picture and name, the percentages added to
// tokens and gems, and the description. A row opens the bonus editor; the add button
// opens it for a new bonus. It is the one place a bonus is written back: the editor waits
// for the write and stays open when it fails, with an error toast.
class BonusesScreenMobileWeb : public QWidget {
    Q_OBJECT
public:
    // Stores the saved bonus: true once stored.
    using Store = std::function<QCoro::Task<bool>(Bonus bonus)>;

    struct Dependencies {
        LiveSource<std::vector<Bonus>> bonuses;
        AdvancedTableWidget::Dependencies table;
        std::function<platform::Timestamp()> now;  // the corrected clock
        // The awaited writes: none once stored, else why not.
        std::function<QCoro::Task<std::optional<QString>>(Bonus bonus)> add;
        std::function<QCoro::Task<std::optional<QString>>(QString id, platform::ValueMap fields)> update;
        // The bonus editor over `bonus`, which waits for `store` on Save: the saved bonus,
        // none when it was closed or the bonus deleted.
        std::function<QCoro::Task<std::optional<Bonus>>(QWidget* from, Bonus bonus, Store store)> openEditor;
        std::function<void(const QString& text, ToastType type)> showToast;
    };

    static constexpr int kRowHeight = 72;
    static constexpr int kPictureSide = 56;

    explicit BonusesScreenMobileWeb(Dependencies dependencies, QWidget* parent = nullptr);
    ~BonusesScreenMobileWeb() override;

    AdvancedTableWidget* table() const { return table_; }

    // What the add button hands the editor.
    static Bonus newBonus();
    // A percentage as the amount columns show it: "+25%" from 1 up, else "0%", "-20%".
    static QString percentText(qint64 percent);
    static std::vector<BonusesPageRow> rowsOf(const std::vector<Bonus>& bonuses);

    // Opens the editor for `bonus`, or for a new one.
    void openBonus(const std::optional<Bonus>& bonus);

private:
    AdvancedTableWidget::Settings tableSettings();
    void paintName(QPainter& painter, const QRect& cell, const BonusesPageRow& row) const;
    const NetworkPicture* pictureOf(const QString& address) const;

    Dependencies dependencies_;
    QPointer<AdvancedTableWidget> table_;
    mutable QHash<QString, NetworkPicture*> pictures_;
};
