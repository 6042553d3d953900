#pragma once

#include "app/main/globals_provider.h"

#include <QLayout>
#include <QSize>
#include <QVBoxLayout>
#include <QWidget>

namespace testing_support {

// An empty page in the real container's window, beneath its popup and toast layers, with
// the window shown at `size`: where a screen opens its panels as it does in the program.
inline QWidget* containerPage(GlobalsProvider& provider, QSize size) {
    auto* page = new QWidget;
    page->setLayout(new QVBoxLayout);
    provider.layout()->addWidget(page);
    provider.resize(size);
    provider.show();
    return page;
}

}  // namespace testing_support
