#pragma once

namespace server {

struct FunctionContext;

// "resetAutomation", body {"suite": name or null}, sent by the web edition's UI-test
// harness after it has signed out, so without a token. Nothing that arrives without a
// token may delete a family's data, so this back end resets nothing here: it checks the
// request, limits calls per address and answers {"reset": false}; the harness ignores
// the answer and starts each test signed out with cleared preferences either way.
void addResetAutomation(const FunctionContext& context);

}  // namespace server
