#pragma once

#include "app/dialogs/image_picker_dialog.h"
#include "app/widget/media_widget.h"
#include "app/widget/user_card/edit_avatar_image_widget.h"

class GlobalsProvider;
struct Openers;

// What the picture editors, the image picker and the media view are given from the
// container, and their places in the opener registry.
namespace PictureRoutes {

EditAvatarImageWidget::Dependencies editAvatarImage(GlobalsProvider& container);
ImagePickerDialog::Dependencies imagePicker(GlobalsProvider& container);
MediaWidget::Dependencies mediaWidget(GlobalsProvider& container);

// Fills the avatar editor's, the picker's and the media view's slots.
void fillOpeners(Openers& openers, GlobalsProvider& container);

}  // namespace PictureRoutes
