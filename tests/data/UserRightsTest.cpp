// The rights mask as ticks and back, and the rules that tie the ticks together, over many masks.
#include "data/UserRights.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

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
