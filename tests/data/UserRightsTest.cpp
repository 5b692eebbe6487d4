// The rights mask as ticks and back, and the rules that tie the ticks together: each rule on its
// own, and their properties over many masks.
#include "data/UserRights.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <vector>

using namespace UserRights;

TEST(UserRights, TicksAndMaskAreTheSameInformation)
{
    QRandomGenerator random(2511);
    for (int i = 0; i < 5000; ++i) {
        const quint32 mask = random.generate() & ValidBits;
        const TRightTicks ticks = TicksFromMask(mask);
        EXPECT_EQ(MaskFromTicks(ticks), mask);
        for (int bit = 0; bit < RightCount; ++bit)
            ASSERT_EQ(ticks[bit], HasRight(mask, TRightBit(bit)) != bool(InvertedBits & Bit(bit))) << bit;
    }
    // Bits 27 to 31 never come out of the ticks.
    EXPECT_EQ(MaskFromTicks(TicksFromMask(0xFFFFFFFF)), ValidBits);
}

TEST(UserRights, TheRulesOnlyTakeRightsAwayAndSettleAtOnce)
{
    QRandomGenerator random(7);
    for (int i = 0; i < 5000; ++i) {
        const quint32 mask = random.generate() & ValidBits;
        TRightTicks ticks = TicksFromMask(mask);
        const TRightTicks before = ticks;
        const TRightEnabled enabled = ApplyEnablingRules(ticks);
        for (int bit = 0; bit < RightCount; ++bit) {
            // Nothing is ticked by a rule, and a disabled item is never left ticked.
            ASSERT_FALSE(ticks[bit] && !before[bit]) << std::hex << mask << " bit " << std::dec << bit;
            ASSERT_FALSE(!enabled[bit] && ticks[bit]) << std::hex << mask << " bit " << std::dec << bit;
        }
        TRightTicks again = ticks;
        ApplyEnablingRules(again);
        ASSERT_EQ(again, ticks) << std::hex << mask;
    }
}

TEST(UserRights, PresetsAreLeftAsTheyAre)
{
    for (quint32 preset : {PresetSimple, PresetStandard, PresetAdministrator}) {
        TRightTicks ticks = TicksFromMask(preset);
        ApplyEnablingRules(ticks);
        EXPECT_EQ(MaskFromTicks(ticks), preset) << std::hex << preset;
    }
    EXPECT_TRUE(IsAdministrator(PresetAdministrator));
    EXPECT_FALSE(IsAdministrator(PresetStandard));
    EXPECT_FALSE(IsAdministrator(PresetSimple));
}

// One row per rule: on the full set of ticks, untick the rule's condition; exactly the items
// that depend on it lose their tick and are disabled, nothing else changes.
TEST(UserRights, EachRuleTakesExactlyItsDependentItems)
{
    struct TRule {
        const char *Name;
        std::vector<TRightBit> Untick;   // the condition
        std::vector<TRightBit> Dependent; // what goes with it
    };
    const TRule rules[] = {
        {"calendar view", {rbCalendarView}, {rbCalendarOne}},
        {"journal for all", {rbJournalAll}, {rbChangeAll, rbNewDeleteAll}},
        {"delete own entries", {rbDeleteOwn}, {rbNewDeleteAll}},
        {"change for all", {rbChangeAll}, {rbNewDeleteAll}},
        {"cost view", {rbCostView}, {rbCostChange, rbCostNewDelete}},
        {"cost change", {rbCostChange}, {rbCostNewDelete}},
        {"personal view", {rbPersonalView}, {rbPersonalChange, rbPersonalNewDelete}},
        {"personal change", {rbPersonalChange}, {rbPersonalNewDelete}},
        {"work-time analysis", {rbAnalysisView}, {rbAnalyseOne}},
        {"export (printing still allowed)", {rbExport}, {rbImport}},
        {"printing (export still allowed)", {rbNoPrint}, {}},
        {"export and printing", {rbExport, rbNoPrint}, {rbImport, rbPrintExpOne}},
        {"expense view", {rbExpenseView}, {rbExpenseAll, rbExpenseEdit, rbExpenseForOthers}},
        {"expenses of all", {rbExpenseAll}, {rbExpenseForOthers}},
    };
    for (const TRule &r : rules) {
        SCOPED_TRACE(r.Name);
        TRightTicks ticks;
        ticks.fill(true);
        for (TRightBit b : r.Untick)
            ticks[b] = false;
        TRightTicks expected = ticks;
        TRightEnabled expectedEnabled;
        expectedEnabled.fill(true);
        for (TRightBit b : r.Dependent) {
            expected[b] = false;
            expectedEnabled[b] = false;
        }
        const TRightEnabled enabled = ApplyEnablingRules(ticks);
        for (int bit = 0; bit < RightCount; ++bit) {
            EXPECT_EQ(ticks[bit], expected[bit]) << "tick of bit " << bit;
            EXPECT_EQ(enabled[bit], expectedEnabled[bit]) << "enabled state of bit " << bit;
        }
    }
    // And with every tick set, every item stays ticked and enabled.
    TRightTicks all;
    all.fill(true);
    const TRightEnabled enabled = ApplyEnablingRules(all);
    for (int bit = 0; bit < RightCount; ++bit) {
        EXPECT_TRUE(all[bit]) << bit;
        EXPECT_TRUE(enabled[bit]) << bit;
    }
}
