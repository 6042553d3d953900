/*
 * Fills a wrapping layout with one chip per mode, or with a single dash when the list is empty.
 * The constructor builds all the chips from the list it is given, so showing other modes takes a
 * new widget. single() feeds an optional mode through the same path, an absent one becoming the
 * empty list.
 */
#include "app/widget/prod/modes_text_widget.h"

#include "app/routing/openers.h"
#include "app/widget/prod/name_chip.h"
#include "app/widget/table/flow_layout.h"
#include "app/widget/theme/kit_colors.h"
#include "app/widget/theme/kit_fonts.h"

#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

ModesTextWidget::ModesTextWidget(std::vector<Profile> modes, QWidget* parent)
    : QWidget(parent), modes_(std::move(modes)) {
    setObjectName(u"tid_modes_text"_s);
    auto* layout = new FlowLayout(this, kChipGap);
    layout->setLineSpacing(kLineGap);
    if (modes_.empty()) {
        layout->addWidget(NameChip::emptyList(true, this));
        return;
    }
    // Read once per widget: an opener registered later does not make existing chips tappable.
    const bool opens = bool(Openers::current().modeEditor);
    for (const Profile& mode : modes_) {
        std::function<void()> onTap;
        if (opens && mode.id) {
            QPointer<ModesTextWidget> self(this);
            onTap = [self, id = mode.id.value_or(QString())] {
                // The opener is looked up again at the tap, and the guarded pointer covers a
                // widget that is gone by then.
                const auto& opener = Openers::current().modeEditor;
                if (self && opener) opener(self, id);
            };
        }
        layout->addWidget(new NameChip({.objectName = u"tid_mode_chip_"_s + mode.id.value_or(QString()),
                                        .picture = NameChip::glyph(char16_t(mode.icon), mode.bgColor),
                                        .text = mode.displayName(),
                                        .font = KitFonts::bold(NameChip::kNameFontSize),
                                        .color = mode.bgColor,
                                        .onTap = std::move(onTap)},
                                       this));
    }
}

ModesTextWidget* ModesTextWidget::single(const std::optional<Profile>& mode, QWidget* parent) {
    std::vector<Profile> modes;
    if (mode) modes.push_back(*mode);
    return new ModesTextWidget(std::move(modes), parent);
}
