/*
 * Counts the votes of a survey and presents them as a total and a share per option. tally() does
 * the counting and percent() the rounding; the widget, lines() and paintCompact() are three
 * outlets for the same figures. The widget shows a spinner until its subscription delivers a first
 * list, then show() rebuilds the rows whenever the tally changes. The static functions need no
 * widget, so a table can count and paint results by itself.
 */
#include "app/ui/surveys/survey_results.h"

#include "app/extensions/string_extensions.h"
#include "app/utils/loc_key.h"
#include "app/widget/prod/waiting_screen.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSurveyResultsPage = u"surveys"_s;

QString surveyResultsTotal(qint64 total) {
    return StringExtensions::inject(locText(kSurveyResultsPage, u"total_votes"_s), total);
}

// The percentage is filled in first and the count second: 3 of 7 votes inject 43 and then 3.
QString surveyResultsShare(qint64 count, qint64 total) {
    const QString text = locText(kSurveyResultsPage, u"votes_percentage"_s);
    return StringExtensions::inject(StringExtensions::inject(text, SurveyResults::percent(count, total)), count);
}

// A box with a light border around one option, for the boxed form.
class SurveyResultsBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setPen(QPen(KitColors::kBorder, 1));
        painter.drawPath(shape);
    }
};

}  // namespace

SurveyResults::SurveyResults(Survey survey, QStringList options, bool compact, VotesSource votes, QWidget* parent)
    : QWidget(parent), survey_(std::move(survey)), options_(std::move(options)), compact_(compact) {
    setObjectName(u"tid_survey_results_"_s + survey_.id.value_or(QString()));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(compact_ ? 2 : 6);
    // A survey without an id has no votes to ask for, so the widget stays empty, without even a
    // spinner.
    if (!survey_.id) return;
    spinner_ = WaitingScreen::makeSpinner(WaitingScreen::kSpinnerBlue, this);
    spinner_->setObjectName(u"tid_survey_results_spinner"_s);
    rows_->addWidget(spinner_, 0, Qt::AlignCenter);
    // Subscribing comes last because a source may deliver at once, and show() then needs rows_ in
    // place and takes the spinner out of it.
    if (votes) subscriptions_.add(votes(*survey_.id, [this](const std::vector<SurveyVote>& list) { show(list); }));
}

// The listener holds a bare pointer to this widget, so the subscription ends before the members
// go.
SurveyResults::~SurveyResults() { subscriptions_.clear(); }

// A negative option count is taken as 0. With 2 options and votes for indexes 0, 1, 1 and 5, the
// counts are 1 and 2 and the total is 4, so the shares come to 25 and 50 percent and do not add up
// to 100.
SurveyResults::Tally SurveyResults::tally(const std::vector<SurveyVote>& votes, qsizetype optionCount) {
    Tally result;
    result.counts.assign(size_t(std::max<qsizetype>(optionCount, 0)), 0);
    result.total = qint64(votes.size());
    for (const SurveyVote& vote : votes)
        if (vote.optionIndex >= 0 && vote.optionIndex < optionCount) ++result.counts[size_t(vote.optionIndex)];
    return result;
}

// One vote of 8 is 12.5 percent: (200 + 8) / 16 = 13. One of 3 gives (200 + 3) / 6 = 33, so three
// equal options add up to 99.
qint64 SurveyResults::percent(qint64 count, qint64 total) {
    if (total <= 0) return 0;
    // Whole numbers only, so a half is exact: (2 × 100 × count + total) / (2 × total).
    return (200 * count + total) / (2 * total);
}

QStringList SurveyResults::lines(const QStringList& options, const Tally& tally) {
    QStringList shown{surveyResultsTotal(tally.total)};
    if (options.isEmpty()) {
        shown.append(locText(kSurveyResultsPage, u"survey_options_not_found"_s));
        return shown;
    }
    // The tally must have been made for at least this many options; at() throws when it holds
    // fewer counts.
    for (qsizetype i = 0; i < options.size(); ++i)
        shown.append(options[i] + u"  "_s + surveyResultsShare(tally.counts.at(size_t(i)), tally.total));
    return shown;
}

void SurveyResults::paintCompact(QPainter& painter, const QRect& area, const QStringList& options,
                                 const std::optional<Tally>& tally) {
    // The painter belongs to the caller, so each way out below has to restore it.
    painter.save();
    const QRect inner = area.adjusted(8, 4, -8, -4);
    // No tally means the votes have not arrived yet, which differs from a tally of zero votes; an
    // ellipsis stands for it.
    if (!tally) {
        painter.setPen(KitColors::kTextSecondary);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, u"\u2026"_s);
        painter.restore();
        return;
    }
    QFont font = KitFonts::regular(12);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int lineHeight = metrics.height();
    int y = inner.top();
    painter.setPen(KitColors::kTextSecondary);
    painter.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                     surveyResultsTotal(tally->total));
    y += lineHeight;
    painter.setPen(KitColors::kText);
    if (options.isEmpty()) {
        painter.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         locText(kSurveyResultsPage, u"survey_options_not_found"_s));
        painter.restore();
        return;
    }
    // Stops before a line that would not fit whole. QRect::bottom() is one less than top plus
    // height, hence the + 1. In an area 96 high, 88 remain inside; with lines of 15 that is the
    // total and four options.
    for (qsizetype i = 0; i < options.size() && y + lineHeight <= inner.bottom() + 1; ++i) {
        const QString share = surveyResultsShare(tally->counts.at(size_t(i)), tally->total);
        const int shareWidth = metrics.horizontalAdvance(share);
        const QRect line(inner.left(), y, inner.width(), lineHeight);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, share);
        // The option's text gives way to the share: it is cut to what remains after the share and
        // a gap of 8, and to nothing when that would be negative.
        painter.drawText(line.adjusted(0, 0, -shareWidth - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(options[i], Qt::ElideRight, std::max(0, inner.width() - shareWidth - 8)));
        y += lineHeight;
    }
    painter.restore();
}

void SurveyResults::show(const std::vector<SurveyVote>& votes) {
    const Tally next = tally(votes, options_.size());
    // An unchanged tally leaves the rows alone. Before the first list tally_ is empty and equals
    // no tally, so even a list without votes replaces the spinner.
    if (tally_ == next) return;
    tally_ = next;
    // Deleting a layout item does not delete its widget, so both go. The spinner is among them on
    // the first pass, which is why its pointer is reset below.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    spinner_ = nullptr;
    auto* total = new QLabel(surveyResultsTotal(tally_->total), this);
    total->setObjectName(u"tid_survey_total_votes"_s);
    total->setAlignment(Qt::AlignRight);
    rows_->addWidget(total);
    if (options_.isEmpty()) {
        auto* none = new QLabel(locText(kSurveyResultsPage, u"survey_options_not_found"_s), this);
        none->setObjectName(u"tid_survey_options_not_found"_s);
        rows_->addWidget(none);
        return;
    }
    for (qsizetype i = 0; i < options_.size(); ++i) {
        QWidget* row = compact_ ? new QWidget(this) : new SurveyResultsBox(this);
        row->setObjectName(u"tid_survey_result_%1"_s.arg(i));
        auto* line = compact_ ? static_cast<QBoxLayout*>(new QHBoxLayout(row)) : new QVBoxLayout(row);
        line->setContentsMargins(compact_ ? QMargins(0, 0, 0, 0) : QMargins(10, 8, 10, 8));
        auto* option = new QLabel(options_[i], row);
        option->setWordWrap(true);
        option->setFont(KitFonts::bold(13));
        // Indexing without a check holds here because the tally was made with options_.size().
        auto* share = new QLabel(surveyResultsShare(tally_->counts[size_t(i)], tally_->total), row);
        share->setObjectName(u"tid_survey_share_%1"_s.arg(i));
        line->addWidget(option, 1);
        line->addWidget(share, 0);
        rows_->addWidget(row);
    }
}
