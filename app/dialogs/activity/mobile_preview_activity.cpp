#include "app/dialogs/activity/mobile_preview_activity.h"

#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kLocPage = u"activity_mobile_widget"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }

// The activity's picture: a rounded tile with the first letter of its name.
class PreviewActivityPicture : public QWidget {
public:
    PreviewActivityPicture(QString name, QWidget* parent) : QWidget(parent), name_(std::move(name)) {
        setFixedSize(72, 72);
        setObjectName(u"tid_preview_activity_picture"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KitColors::withAlpha(KitColors::kPrimary, 0.15));
        painter.drawRoundedRect(rect(), 12, 12);
        QFont font = painter.font();
        font.setPixelSize(32);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(KitColors::kPrimary);
        painter.drawText(rect(), Qt::AlignCenter, name_.left(1).toUpper());
    }

private:
    QString name_;
};

}  // namespace

bool MobilePreviewActivity::hasConsequence(const Activity& activity) {
    return activity.consequencesModeRuleId.has_value() || activity.consequencesNoRewards.value_or(false);
}

MobilePreviewActivity::MobilePreviewActivity(Dependencies dependencies, Activity activity, bool showAssignees,
                                             QWidget* parent)
    : QWidget(parent), dependencies_(std::move(dependencies)), activity_(std::move(activity)) {
    setObjectName(u"tid_preview_activity"_s);
    setAccessibleName(u"MobilePreviewActivity"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout();
    const QString name = activity_.instance.displayName();
    top->addWidget(new PreviewActivityPicture(name, this));
    auto* nameLabel = new QLabel(name, this);
    nameLabel->setObjectName(u"tid_preview_activity_name"_s);
    nameLabel->setWordWrap(true);
    QFont nameFont = nameLabel->font();
    nameFont.setBold(true);
    nameFont = KitFonts::scaled(nameFont, 1.3);
    nameLabel->setFont(nameFont);
    top->addWidget(nameLabel, 1);
    auto* close = new QPushButton(u"\u2715"_s, this);
    close->setObjectName(u"tid_close"_s);
    close->setToolTip(loc(u"close"_s, u"global"_s));
    close->setAccessibleName(close->toolTip());
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &MobilePreviewActivity::closeRequested);
    top->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(top);

    if (showAssignees) {
        assignees_ = new QLabel(this);
        assignees_->setObjectName(u"tid_preview_activity_assignees"_s);
        assignees_->setWordWrap(true);
        layout->addWidget(assignees_);
        this->showAssignees({});
        if (dependencies_.avatars)
            subscriptions_.add(dependencies_.avatars([this](const std::optional<std::vector<Avatar>>& avatars) {
                this->showAssignees(avatars.value_or(std::vector<Avatar>{}));
            }));
    }
    if (activity_.timeSlot) {
        const QDateTime now = dependencies_.now ? dependencies_.now() : QDateTime::currentDateTimeUtc();
        auto* slot = new QLabel(activity_.timeSlot->prettyTitle(platform::Timestamp::fromDateTime(now)), this);
        slot->setObjectName(u"tid_preview_activity_time_slot"_s);
        layout->addWidget(slot);
    }
    if (hasConsequence(activity_) && dependencies_.makeConsequences) {
        consequences_ = dependencies_.makeConsequences(activity_, this);
        if (consequences_) layout->addWidget(consequences_);
    }
    layout->addStretch(1);
}

MobilePreviewActivity::~MobilePreviewActivity() { subscriptions_.clear(); }

void MobilePreviewActivity::showAssignees(const std::vector<Avatar>& avatars) {
    if (assignees_) assignees_->setText(activity_.getAssignedNamesList(avatars, u"\u2014"_s).join(u", "_s));
}

void MobilePreviewActivity::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
