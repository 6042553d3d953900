#include "app/ui/update_available/desktop_update_available.h"

#include "app/utils/loc_key.h"
#include "app/widget/theme/kit_colors.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kLocPage = u"update_available"_s;
QString loc(const QString& key, const QString& pageKey = kLocPage) { return locText(pageKey, key); }
}  // namespace

DesktopUpdateAvailable::DesktopUpdateAvailable(QString version, QWidget* parent)
    : QWidget(parent), version_(std::move(version)) {
    setObjectName(u"tid_desktop_update_available"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* line = new QLabel(this);
    line->setObjectName(u"tid_app_version"_s);
    line->setTextFormat(Qt::RichText);
    line->setText(u"<b>%1</b> %2"_s.arg(loc(u"version"_s).toHtmlEscaped(), version_.toHtmlEscaped()));
    QPalette faint = line->palette();
    faint.setColor(QPalette::WindowText, KitColors::withAlpha(KitColors::kText, 0.4));
    line->setPalette(faint);
    layout->addWidget(line);
}
