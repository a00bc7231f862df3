#pragma once

class QWidget;

/// The buttons that close or confirm a dialog live in one QDialogButtonBox with standard roles, so
/// they come in the order of the platform, and carry Spanish texts whatever Qt catalogue is
/// installed.
///
/// A form's box names the buttons that the program looks up in the dynamic string property
/// "botones": items separated by ";", each "<key>=<object name>" or "<key>=<object name>:<text>",
/// and "*" before the key for the dialog's default button. The key is a standard button
/// ("Save", "Cancel", ...: the box gets it when its standardButtons lack it) or a role
/// ("AcceptRole", "ActionRole", ...: a new button with that role, which needs a text). Every
/// button of such a box stops being an automatic default; only the marked one is the default.
namespace botonera {

/// Arranges every button box inside @p form as described above.
/// @throw FormError when a box's "botones" property cannot be read.
void armar(QWidget* form);

} // namespace botonera
