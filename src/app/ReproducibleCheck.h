#pragma once
// "korvex build zip|exe|disks --check-reproducible": the build is made a second time from a copy
// of the design folder in another place, later, and what the two builds made is compared byte for
// byte. Nothing of the build's time or place may end up in a distribution.
#include <QMap>
#include <QString>
#include <QStringList>

// SHA-256 of each file of `made` (files, or folders whose files are taken by their path below
// the folder), keyed by that file's name as shown; an unreadable file has an empty digest.
QMap<QString, QByteArray> MadeDigests(const QStringList& made);

// The names whose digests differ between two builds, or that only one build made.
QStringList DigestDifferences(const QMap<QString, QByteArray>& first, const QMap<QString, QByteArray>& second);

// Builds `kindWord` ("zip", "exe", "disks") again with `program` from a copy of `designFolder`
// below the temporary folder, with the first build's `options` (its zip program, its key), and compares what it made (`made` lists it, in the same places for
// both builds) with `firstDigests`. Every step goes to the report log; true when all is the same.
bool CheckReproducible(const QString& program, const QString& kindWord, const QString& designFolder,
                       const QStringList& options, const QStringList& made, const QMap<QString, QByteArray>& firstDigests);
