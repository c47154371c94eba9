#pragma once
// The program's two stored caption texts: A (45 characters) for the credit lines and the test
// panel, B (18 characters) for a design without a caption line of its own.
#include <QString>

QString StoredCaptionA();
QString StoredCaptionB();
