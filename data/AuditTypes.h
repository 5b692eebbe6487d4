#pragma once
// Who caused an audit-trail row and how important it is. The ordinals are stored in table
// AuditTrail (columns Trigger and Importancy) and must not change.
enum TAuditTrigger { taUser = 0, taDB = 1, taCloud = 2 };

enum TAuditImportancy { iFatal = 0, iError = 1, iWarning = 2, iInfo = 3, iHint = 4 };

constexpr int AuditImportancyCount = iHint + 1;
