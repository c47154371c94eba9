#pragma once
// Who invoked a handler. Several handlers do less when code calls them than when the user does
// (the save without a user only saves), and a few act differently for the exit button.
enum class Sender {
  Code,        // called by another routine
  User,        // the user, through the handler's own control or menu item
  ExitButton,  // the installer window's exit button
};
