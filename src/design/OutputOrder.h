#pragma once
// Ordering of an output list: sorted as the designer's list has always sorted, the installer's
// own two lines first, icon lines that would give equal group item names told apart.
#include <QList>
#include <QString>
#include <QStringList>

// The text without its last "." and all after it; a text without "." unchanged.
QString CutAtLastDot(const QString& text);

// True when `a` sorts before `b` in the output list's order (see OutputOrder.cpp for the rule).
bool OutputListLess(const QString& a, const QString& b);
// The list sorted into that order; entries that compare equal keep their order.
QStringList SortOutputList(const QStringList& list);

struct OrderedOutputList {
  QStringList list;        // the ordered list
  QList<int> corrected;    // positions of the icon lines given an item text, ascending
  QString conflictLog;     // one line per corrected entry, each ending in CR LF; empty when none
};
// Sorts, puts "+SETUP.EXE" first and "-SETDATA.EZZ" second (moving or inserting them), then gives
// an icon line whose text before its last "." equals that of the icon line before it an item text.
OrderedOutputList OrderOutputList(const QStringList& list);
// The report text of a non-empty conflict log.
QString IconConflictReport(const QString& conflictLog);
