/*
 * Defines the message templates as inline constants, so that several source files can include them
 * and share one object each. Placeholders are filled by position: whoever changes a text must keep
 * the number, kind and order of its %s and %d in step with the arguments passed. Some texts report
 * a single record, the summaries give a table's count, and the others tell why a record was
 * skipped or changed.
 */
#pragma once
// The log texts of the take-over of Horalog 1.12 data. Unlike the rest of the service program
// these lines are English, as version 1.12's support staff read them; each gets its class in
// front ("Hint:", "Info:", "Warn:", "Error:"). Format texts use FormatText (%s, %d).
#include <QString>

namespace MigrationText {

inline const QString CatRow = QStringLiteral("  %d (%d) %s %s migrated (SID: %s)");
inline const QString CatSummary = QStringLiteral("Table WorkTab: %d Categories migrated");
inline const QString PersSummary = QStringLiteral("Table PersTab: %d employees migrated");
inline const QString UserRow = QStringLiteral("  %s migrated");
inline const QString UserSummary = QStringLiteral("Table UserTab: %d Users migrated");
// Capitals make names that differ only in case collide: once "Meier" is stored as MEIER, a later
// "MEIER" is reported by its record number and left out.
inline const QString UserTwice =
    QStringLiteral("Table UserTab: record %d, user %s exists already (names are kept in capitals), skipped");
inline const QString UserWithoutPerson =
    QStringLiteral("Table UserTab: user %s books for the unknown PersonId %d, migrated with person 0");
inline const QString PTimeSummary = QStringLiteral("Table PTimeTab: planned working hours for %d employees migrated");
inline const QString PTimeTwice = QStringLiteral("Table PTimeTab: record %d is a second week of PersonId %d, skipped");
inline const QString STimeSummary =
    QStringLiteral("Table STimeTab: planned working hours for %d seasonal days migrated");
// "(NULL)" is fixed text; only the name before it is filled in.
inline const QString GroupSkip = QStringLiteral("  Skip %s(NULL)");
inline const QString GroupRow = QStringLiteral("  %d (%d) %s > %s migrated (SID: %s)");
inline const QString GroupLoop = QStringLiteral("  %d. loop because of skipped elements");
inline const QString GroupsSkipped = QStringLiteral("Table Groups: Attention Skipped Groups");
inline const QString GroupSummary = QStringLiteral("Table Groups: %d folders for cost untis migrated");
inline const QString CostRow = QStringLiteral("  %d (%d) %s > %s migrated (SID: %s)");
// The cost center itself is kept; only its place in the folder tree is lost.
inline const QString CostWithoutGroup =
    QStringLiteral("Table CostTab: cost center %s lies in the unknown folder %d, migrated at the top level");
inline const QString CostSummary = QStringLiteral("Table CostTab: %d cost centers migrated");
// Unlike the ExpTab texts below, this one and the next carry no record number and do not say that
// the entry is skipped.
inline const QString JourUnknownPerson = QStringLiteral("Table JourTab: Unknown PersonId %d");
inline const QString JourUnknownCost = QStringLiteral("Table JourTab: Unknown CostPos %d");
// Person, date and time together identify an entry, so a second one with the same three counts as
// a duplicate.
inline const QString JourTwice =
    QStringLiteral("Table JourTab: record %d is a second entry of PersonId %d on %s at %s, skipped");
inline const QString JourSummary = QStringLiteral("Table JourTab: %d journal entries migrated");
inline const QString ExpUnknownPerson = QStringLiteral("Table ExpTab: record %d, Unknown PersonId %d, skipped");
inline const QString ExpUnknownCost = QStringLiteral("Table ExpTab: record %d, Unknown CostPos %d, skipped");
inline const QString ExpWithoutTyp = QStringLiteral("Table ExpTab: record %d has no Typ, skipped");
inline const QString ExpSummary = QStringLiteral("Table ExpTab: %d expenses entries migrated");
inline const QString ControlSummary = QStringLiteral("Table Control: %d setting entries migrated");
inline const QString Failed = QStringLiteral("Migration stopped, nothing was kept: %s");

} // namespace MigrationText
