#include "app/dialogs/catalogue_editor_parts.h"

#include "app/widget/material_icons.h"
#include "app/widget/theme/kit_colors.h"

#include <QLabel>
#include <QPalette>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace CatalogueEditorParts {

namespace {
constexpr char16_t kWandGlyph = 0xe65f;  // auto_fix_high
}  // namespace

QWidget* staffPanel(const QString& id, QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(id);
    panel->setAutoFillBackground(true);
    QPalette amber = panel->palette();
    amber.setColor(QPalette::Window, KitColors::withAlpha(KitColors::kStaffAmber, 0.2));
    panel->setPalette(amber);
    return panel;
}

QLabel* translationWand(const QString& id, QWidget* parent) {
    auto* wand = new QLabel(MaterialIcons::glyph(kWandGlyph), parent);
    wand->setObjectName(id);
    wand->setFont(MaterialIcons::font(22));
    QPalette palette = wand->palette();
    palette.setColor(QPalette::WindowText, KitColors::kStaffAmber);
    wand->setPalette(palette);
    return wand;
}

QCoro::Task<bool> remove(std::function<QCoro::Task<std::optional<QString>>(QString)> remove, QString id,
                         std::shared_ptr<std::optional<QString>> failure) {
    if (!remove) {
        *failure = u"deleting is not available"_s;
        co_return true;
    }
    auto removing = remove(std::move(id));
    *failure = co_await std::move(removing);
    co_return true;
}

}  // namespace CatalogueEditorParts
