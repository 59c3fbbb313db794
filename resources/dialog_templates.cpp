/*
 * Holds the four dialogs as constant data, each built at its accessor's first call and kept until
 * the program ends, so callers may keep the reference. The code that runs a dialog finds its items
 * by id; rows with kNoControlId are captions, icons and frames that need no such access.
 */
#include "dialog_templates.h"

#include "ui/command_ids.h"

namespace sorvenna {

namespace {
using K = DialogItemKind;
}

// The icon rows name their pictures in lower case, which IconByName accepts for ICON_1 and LOGO.
const DialogTemplate& AboutTemplate() {
  // clang-format off
  static const DialogTemplate about = {
      "ABOUT",
      "Sorvenna",
      18, 16, 129, 69,
      {
          {K::StaticText, kNoControlId, 10, 9, 86, 8, "Sorvenna valve sequencer", 0},
          {K::StaticText, kNoControlId, 31, 46, 34, 8, "Tartu", 0},
          {K::Icon, kNoControlId, 9, 45, 16, 16, "logo", 0},
          {K::Icon, kNoControlId, 102, 15, 16, 16, "icon_1", 0},
          {K::DefaultButton, kDialogOk, 78, 48, 40, 14, "OK", 0},
          {K::StaticText, kNoControlId, 10, 18, 87, 8, "program \"Sorvenna\" ", 0},
          {K::StaticText, kNoControlId, 10, 27, 78, 8, "made by Sorvenna team", 0},
          {K::BlackFrame, kNoControlId, 5, 7, 119, 33, "", 0},
          {K::StaticText, kNoControlId, 36, 56, 18, 8, "2026", 0},
      }};
  // clang-format on
  return about;
}

// The list starts at y 16 and is 64 high when dropped, reaching 80 in a dialog only 54 high. The
// status row's text is a placeholder that TAddressDialog replaces before the dialog runs.
const DialogTemplate& AddressTemplate() {
  // clang-format off
  static const DialogTemplate address = {
      "ADDRESS",
      "Interface LPQ-716",
      18, 23, 106, 54,
      {
          {K::DefaultButton, kDialogOk, 66, 15, 33, 14, "&OK", 0},
          {K::DropDownList, kAddressList, 11, 16, 43, 64, "", 0},
          {K::PushButton, kDialogCancel, 66, 33, 33, 14, "&Cancel", 0},
          {K::StaticText, kNoControlId, 7, 5, 58, 8, "Interface address", 0},
          {K::StaticText, kAddressStatus, 13, 37, 40, 8, "Text", 0},
      }};
  // clang-format on
  return address;
}

// Uses the same edit, OK and Cancel ids as the delete dialog, so MethodDialogs can run either one
// with the same code. The edit comes first in the tab order.
const DialogTemplate& MethodInsertTemplate() {
  // clang-format off
  static const DialogTemplate insert = {
      "METHOD_INSERT",
      "Insert method",
      34, 18, 101, 63,
      {
          {K::Edit, kDialogEdit, 8, 20, 85, 12, "", kDialogEditLimit},
          {K::DefaultButton, kDialogOk, 53, 38, 36, 14, "&OK", 0},
          {K::PushButton, kDialogCancel, 12, 38, 36, 14, "&Cancel", 0},
          {K::StaticText, kNoControlId, 16, 8, 68, 8, "Name of the method:", 0},
      }};
  // clang-format on
  return insert;
}

// The caption is two rows, at y 8 and 16, each 8 high, so they read as one text of two lines.
const DialogTemplate& MethodDeleteTemplate() {
  // clang-format off
  static const DialogTemplate remove = {
      "METHOD_DELETE",
      "Delete method",
      38, 23, 94, 53,
      {
          {K::Edit, kDialogEdit, 66, 10, 18, 12, "", kDialogEditLimit},
          {K::DefaultButton, kDialogOk, 50, 33, 35, 14, "&OK", 0},
          {K::PushButton, kDialogCancel, 8, 33, 35, 14, "&Cancel", 0},
          {K::StaticText, kNoControlId, 8, 8, 48, 8, "Number of the", 0},
          {K::StaticText, kNoControlId, 8, 16, 52, 8, "method deleted", 0},
          {K::BlackFrame, kNoControlId, 4, 5, 85, 22, "", 0},
      }};
  // clang-format on
  return remove;
}

}  // namespace sorvenna
