#pragma once

#include "app/utils/http_client.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Asks the back end's machine-translation server ("/translate", its address a build
// setting) to translate one text. Every problem gives none; callers keep their text.
class TranslateService {
public:
    QCoro::Task<std::optional<QString>> translate(QString text, QString initialLang = QStringLiteral("auto"),
                                                  QString targetLang = QStringLiteral("en"));

private:
    HttpClient http_;
};
