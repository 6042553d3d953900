#pragma once

#include "app/dialogs/transaction/balance_dialog_parts.h"
#include "app/enum/transaction_action.h"
#include "app/widget/dialogs/basic_dialog_head.h"
#include "app/widget/labels/balance_pictures.h"
#include "app/widget/subscription_bag.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class InputField;
class QLabel;
class QVBoxLayout;

// The exchanges inside one child's balance at the family's rates: tokens into gems, gems
// into money, or money spent. The movement holds the given amount only; the back end
// works out what is received when it settles it. The parent's dialog chooses the child,
// schedules, edits and deletes; the child's own (`MobileChildStyleExchange`) only
// exchanges at once and stays open for the next one.
class MobileExchange : public QWidget {
    Q_OBJECT
public:
    struct Arguments {
        std::optional<QString> avatarId;
        std::optional<Transaction> transaction;  // present: edit it
    };

    static inline const QString kPage = QStringLiteral("mobile_child_style_exchange");
    static constexpr std::array<TransactionAction, 3> kKinds = {
        TransactionAction::TOKENS_TO_GEMS, TransactionAction::GEMS_TO_MONEY, TransactionAction::MONEY_REMOVE};

    MobileExchange(BalanceDialogDependencies dependencies, Arguments arguments, QWidget* parent = nullptr);
    ~MobileExchange() override;

    // What each kind gives and receives, and the option's test id.
    static BalanceCurrency givenCurrency(TransactionAction kind);
    static std::optional<BalanceCurrency> receivedCurrency(TransactionAction kind);
    static QString optionId(TransactionAction kind);
    // The message of the first balance check that `given` fails, none when it passes.
    static std::optional<QString> balanceCheck(TransactionAction kind, double given, const ActivityReward& balance,
                                               const Avatar& child);

    bool isChildStyle() const { return childStyle_; }
    bool isWaiting() const { return frame_.isNull(); }
    BasicDialogHead* frame() const { return frame_; }
    const std::optional<Avatar>& child() const { return child_; }
    TransactionAction kind() const { return kind_; }
    bool isReadOnly() const;
    bool canSave() const;
    QString givenText() const { return given_; }
    QString receivedText() const { return received_; }
    QString noteText() const { return note_; }
    const std::optional<QString>& newId() const { return newId_; }
    // The rate of the kind as the account says now.
    double rate() const;
    double maxGiven() const;
    double maxReceived() const;

    void chooseChild(const Avatar& child);
    void chooseKind(TransactionAction kind);
    // A user's edit of the given or the received field (the fields call them only while
    // they have the focus, so a value written by the other field does not echo back).
    void givenEdited(const QString& text);
    void receivedEdited(const QString& text);
    void setNote(const QString& text);
    void tapMaximum();
    QCoro::Task<bool> save();
    void openSchedule();
    void askDelete();

protected:
    MobileExchange(BalanceDialogDependencies dependencies, Arguments arguments, bool childStyle, QWidget* parent);

private:
    void setAvatars(const std::vector<Avatar>& avatars);
    void fillFromTransaction();
    void showWhenReady();
    void buildFrame();
    void rebuildBody();
    QWidget* buildOptions(QWidget* parent);
    QWidget* buildAmounts(QWidget* parent);
    QWidget* buildSchedule(QWidget* parent);
    void refresh();
    void showFieldTexts();
    std::optional<ActivityReward> childBalance() const;
    std::optional<CurrencyEnum> currency() const;
    Transaction built(double given, const Avatar& author) const;
    QWidget* successLine(double givenAmount) const;

    BalanceDialogDependencies dependencies_;
    Arguments arguments_;
    bool childStyle_ = false;
    std::optional<std::vector<Avatar>> avatars_;
    std::optional<BalanceDialogDependencies::Balances> balances_;
    std::optional<Account> account_;
    std::optional<Avatar> child_;
    TransactionAction kind_ = TransactionAction::TOKENS_TO_GEMS;
    QString given_;
    QString received_;
    QString note_;
    std::vector<Calendar> calendars_;
    std::optional<QString> newId_;
    bool filled_ = false;
    bool saving_ = false;
    bool bodyGrey_ = false;

    QVBoxLayout* column_ = nullptr;
    QPointer<QWidget> waiting_;
    QPointer<BasicDialogHead> frame_;
    QVBoxLayout* bodyHolder_ = nullptr;
    QPointer<QWidget> body_;
    std::array<QPointer<QLabel>, 3> current_;
    std::array<QPointer<QWidget>, 3> options_;
    QPointer<InputField> givenField_;
    QPointer<InputField> receivedField_;
    QPointer<QWidget> receivedColumn_;
    QPointer<QLabel> givenLabel_;
    QPointer<QLabel> receivedLabel_;
    QPointer<QLabel> maxGiven_;
    QPointer<QLabel> maxReceived_;
    QPointer<InputField> note_field_;
    BalanceDialogParts::ScheduleSection schedule_;
    QPointer<QLabel> givenRate_;
    QPointer<QLabel> moneyRate_;
    SubscriptionBag subscriptions_;
};

// The child's own exchange dialog: always for that child, never scheduled, open until the
// child closes it.
class MobileChildStyleExchange : public MobileExchange {
    Q_OBJECT
public:
    MobileChildStyleExchange(BalanceDialogDependencies dependencies, QString avatarId, QWidget* parent = nullptr)
        : MobileExchange(std::move(dependencies), {.avatarId = std::move(avatarId), .transaction = std::nullopt}, true,
                         parent) {}
};
