#pragma once
// Small helpers the designer's command handlers share.
#include <QString>

// Shows the hourglass for the lifetime of the object.
struct BusyCursor {
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// File commands work relative to the design folder: makes it the current directory, or says why
// not and returns false. An empty folder text leaves the current directory as it is.
bool EnterSourceDir(const QString& sourceDir);
