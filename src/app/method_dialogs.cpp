/*
 * Shows the insert or delete template with the caller's text in its edit and returns the dialog's
 * result.
 */
#include "app/method_dialogs.h"

#include "dialog_templates.h"
#include "platform/latin1_text.h"
#include "platform/template_dialog.h"
#include "ui/command_ids.h"

namespace sorvenna {

int MethodDialogs::RunMethodDialog(MethodDialog which, std::string& text) {
  TemplateDialog dialog(which == MethodDialog::Insert ? MethodInsertTemplate() : MethodDeleteTemplate(), &owner_);
  dialog.SetItemText(kDialogEdit, FromLatin1(text));
  const int result = dialog.Run();
  // On any other result the caller's text stays as it was.
  if (result == kDialogOk) text = ToLatin1(dialog.ItemText(kDialogEdit));
  return result;
}

}  // namespace sorvenna
