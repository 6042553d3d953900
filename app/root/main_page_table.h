#pragma once

#include "app/services/global_data_holder.h"

#include <QString>

#include <optional>
#include <vector>

class GlobalsProvider;
class QWidget;

// The one table of the parent's pages that both main screens show in their page area:
// a page request's route name gives its page, with the request's argument for the pages
// that take one. "/main" and every name outside the table give the home page.
namespace MainPageTable {

inline constexpr char16_t kHomeRoute[] = u"/main";

struct Row {
    QString route;
    bool takesArguments = false;  // else the request's argument is ignored
};

// The pages of the table in the shell's order, the home page not among them.
const std::vector<Row>& rows();
// The row of `route`, none for a name outside the table ("/main" included).
const Row* find(const QString& route);

// The page of `request`. The home page is given `homeAvatarId` (the desktop shell's
// avatar; none on the web).
QWidget* makePage(GlobalsProvider& container, const GlobalDataHolder::PageRequest& request,
                  const std::optional<QString>& homeAvatarId, QWidget* parent);

}  // namespace MainPageTable
