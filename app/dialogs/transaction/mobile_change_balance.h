#pragma once

#include "app/dialogs/transaction/balance_dialog_parts.h"
#include "app/utils/enum_support.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class InputField;
class KsIconButton;
class QLabel;
class QVBoxLayout;

// Which change the dialog makes: an edit of a stored change, a deposit or a withdrawal.
KESTROVA_ENUM(DIALOG_TYPE, DEFAULT, DEPOSIT, WITHDRAW)

// The parent's deposit into, or withdrawal from, one child's tokens, gems and money, at
// once or on a schedule; or the edit (and delete) of such a pending change. It writes a
// pending movement and lets the back end settle it; it closes once the write went
// through and keeps its input when it failed.
class MobileChangeBalance : public QWidget {
    Q_OBJECT
public:
    struct Arguments {
        std::optional<QString> avatarId;         // the child chosen at first
        std::optional<Transaction> transaction;  // present: edit it
        DIALOG_TYPE type = DIALOG_TYPE::DEPOSIT;
    };

    static constexpr double kMaxAmount = 1000;
    static constexpr double kMinEditAmount = -1000;
    static inline const QString kPage = QStringLiteral("mobile_change_balance");

    MobileChangeBalance(BalanceDialogDependencies dependencies, Arguments arguments, QWidget* parent = nullptr);
    ~MobileChangeBalance() override;

    // The title by the type (and whether it edits).
    static QString titleOf(DIALOG_TYPE type, bool edit);
    // The lowest amount a field accepts.
    static double floorOf(DIALOG_TYPE type);
    // The message of the first check that `text` fails, none when it passes.
    static std::optional<QString> checkAmount(const QString& text, DIALOG_TYPE type);

    bool isWaiting() const { return frame_.isNull(); }
    BasicDialogHead* frame() const { return frame_; }
    const std::optional<Avatar>& child() const { return child_; }
    // A settled change is only shown: the back end applied it.
    bool isReadOnly() const;
    bool canSave() const;
    QString amountText(BalanceCurrency currency) const;
    const std::vector<Calendar>& calendars() const { return calendars_; }
    // The id a new change is stored under, fixed at the first save.
    const std::optional<QString>& newId() const { return newId_; }

    void chooseChild(const Avatar& child);
    void setAmountText(BalanceCurrency currency, const QString& text);
    void pressMinus(BalanceCurrency currency);
    void pressPlus(BalanceCurrency currency);
    void pressReset(BalanceCurrency currency);
    // The save, as a press of the submit button runs it: true once written.
    QCoro::Task<bool> save();
    void openSchedule();
    void askDelete();

private:
    struct AmountBox {
        QPointer<InputField> field;
        QPointer<KsIconButton> minus;
        QPointer<QWidget> preview;
        QPointer<QLabel> previewValue;
    };

    void setAvatars(const std::vector<Avatar>& avatars);
    void showWhenReady();
    void buildFrame();
    void rebuildBody();
    QWidget* buildBalanceBox(QWidget* parent);
    QWidget* buildAmountBox(BalanceCurrency currency, QWidget* parent);
    QWidget* buildSchedule(QWidget* parent);
    void refresh();
    std::optional<ActivityReward> childBalance() const;
    std::optional<CurrencyEnum> currency() const;
    bool validate();
    Transaction built() const;

    BalanceDialogDependencies dependencies_;
    Arguments arguments_;
    std::optional<std::vector<Avatar>> avatars_;
    std::optional<BalanceDialogDependencies::Balances> balances_;
    std::optional<Account> account_;
    std::optional<Avatar> child_;
    std::array<QString, 3> amounts_;
    QString note_;
    std::vector<Calendar> calendars_;
    std::optional<QString> newId_;
    bool saving_ = false;
    bool bodyGrey_ = false;

    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> waiting_;
    QPointer<BasicDialogHead> frame_;
    QVBoxLayout* bodyHolder_ = nullptr;
    QPointer<QWidget> body_;
    std::array<QPointer<QLabel>, 3> current_;
    std::array<AmountBox, 3> boxes_;
    BalanceDialogParts::ScheduleSection schedule_;
    SubscriptionBag subscriptions_;
};
