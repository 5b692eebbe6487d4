#pragma once
// The operations a sync document carries. The ordinals are stored in the cloud documents and in
// table Sync and shared with every installation of an account: never reorder or renumber.
// The underlying type is fixed so that an ordinal a newer installation sends (beyond the last
// one known here) is still a valid value that the receiver can report.
enum TSynchOp : int {
    soInsertJournal = 0,
    soDeleteJournal = 1,
    soInsertOrUpdateExpense = 2,
    soDeleteExpense = 3,
    soInsertOrUpdatePersonel = 4,
    soDeletePersonel = 5,
    soInsertOrUpdateCat = 6,
    soDeleteCat = 7,
    soInsertOrUpdateCost = 8,
    soDeleteCost = 9,
    soInsertOrUpdateCostGroup = 10,
    soDeleteCostGroup = 11,
    soExchangeCatIds = 12,
    soExchangePersIds = 13,
    soInsertOrUpdatePTime = 14,
    soDeletePTime = 15,
    soInsertUpdateDeleteSTime = 16,
    soUpdateControl = 17
};

constexpr int SynchOpCount = soUpdateControl + 1;
