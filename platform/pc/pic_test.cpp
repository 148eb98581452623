#include "platform/pc/pic.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

// The BIOS's initialisation of the pair: ICW1-ICW4 to each, then the masks.
void InitialiseLikeBios(Pic& pic) {
  const uint8_t sequence[][2] = {{0x20, 0x11}, {0x21, 0x08}, {0x21, 0x04}, {0x21, 0x01},
                                 {0xA0, 0x11}, {0xA1, 0x70}, {0xA1, 0x02}, {0xA1, 0x01},
                                 {0x21, 0x00}, {0xA1, 0x00}};
  for (auto& [port, value] : sequence) pic.Out(port, value);
}

TEST(Pic, InitialisationSetsVectorsAndMasks) {
  Pic pic;
  InitialiseLikeBios(pic);
  pic.Out(0x21, 0xB8);
  EXPECT_EQ(pic.In(0x21), 0xB8);
  EXPECT_EQ(pic.primary.vectorBase_, 0x08);
  EXPECT_EQ(pic.secondary.vectorBase_, 0x70);
}

TEST(Pic, PriorityMaskAndNesting) {
  Pic pic;
  InitialiseLikeBios(pic);
  pic.Out(0x21, 0x08);  // IRQ 3 masked
  pic.RaiseIrq(3);
  pic.RaiseIrq(4);
  pic.RaiseIrq(1);
  EXPECT_EQ(pic.AcknowledgeNext(), 0x09);  // IRQ 1 first
  EXPECT_EQ(pic.AcknowledgeNext(), -1);    // IRQ 4 waits while IRQ 1 is in service
  pic.RaiseIrq(0);
  EXPECT_EQ(pic.AcknowledgeNext(), 0x08);  // a higher priority still gets through
  pic.Out(0x20, 0x20);                     // non-specific EOI ends IRQ 0
  pic.Out(0x20, 0x61);                     // specific EOI for IRQ 1
  EXPECT_EQ(pic.AcknowledgeNext(), 0x0C);
  pic.Out(0x20, 0x20);
  EXPECT_EQ(pic.AcknowledgeNext(), -1);  // IRQ 3 stays masked
  pic.Out(0x21, 0x00);
  EXPECT_EQ(pic.AcknowledgeNext(), 0x0B);
}

TEST(Pic, EdgeTriggeredLineNeedsNewEdge) {
  Pic pic;
  InitialiseLikeBios(pic);
  pic.RaiseIrq(4);
  EXPECT_EQ(pic.AcknowledgeNext(), 0x0C);
  pic.Out(0x20, 0x20);
  pic.RaiseIrq(4);  // still high: no new request
  EXPECT_EQ(pic.AcknowledgeNext(), -1);
  pic.LowerIrq(4);
  pic.RaiseIrq(4);
  EXPECT_EQ(pic.AcknowledgeNext(), 0x0C);
}

TEST(Pic, SecondaryCascadesThroughIrq2) {
  Pic pic;
  InitialiseLikeBios(pic);
  pic.Out(0xA1, 0xF7);  // only IRQ 11 open on the secondary
  pic.RaiseIrq(11);
  pic.Out(0x21, 0x04);  // cascade masked: nothing
  EXPECT_EQ(pic.AcknowledgeNext(), -1);
  pic.Out(0x21, 0x00);
  EXPECT_EQ(pic.AcknowledgeNext(), 0x73);
  pic.LowerIrq(11);
  pic.RaiseIrq(11);
  EXPECT_EQ(pic.AcknowledgeNext(), -1);  // in service on both controllers
  pic.Out(0xA0, 0x20);
  EXPECT_EQ(pic.AcknowledgeNext(), -1);  // the primary still has IRQ 2 in service
  pic.Out(0x20, 0x20);
  EXPECT_EQ(pic.AcknowledgeNext(), 0x73);
}

TEST(Pic, RequestWithdrawnBeforeTheAcknowledgeIsSpurious) {
  struct Case {
    const char* what;
    uint8_t mask;
    int alsoRaised;  // -1: none
    int withdrawn;
    int vector;  // what the acknowledge then gives
    uint8_t primaryIsr, secondaryIsr;
  } cases[] = {
      {"alone: line 7's vector, nothing in service", 0x00, -1, 4, 0x0F, 0x00, 0x00},
      {"another still asks: that one", 0x00, 5, 4, 0x0D, 0x20, 0x00},
      {"masked: never signalled, nothing", 0x10, -1, 4, -1, 0x00, 0x00},
      {"on the secondary: IRQ 15, the cascade in service", 0x00, -1, 11, 0x77, 0x04, 0x00},
  };
  for (const Case& c : cases) {
    Pic pic;
    InitialiseLikeBios(pic);
    pic.Out(0x21, c.mask);
    if (c.alsoRaised >= 0) pic.RaiseIrq(c.alsoRaised);
    pic.RaiseIrq(c.withdrawn);
    pic.LowerIrq(c.withdrawn);
    EXPECT_EQ(pic.primary.irr & 0x10, 0) << c.what;
    EXPECT_EQ(pic.secondary.irr, 0) << c.what;
    EXPECT_EQ(pic.AcknowledgeNext(), c.vector) << c.what;
    EXPECT_EQ(pic.primary.isr, c.primaryIsr) << c.what;
    EXPECT_EQ(pic.secondary.isr, c.secondaryIsr) << c.what;
    pic.Out(0x21, 0x00);
    if (c.primaryIsr) pic.Out(0x20, 0x20);
    EXPECT_EQ(pic.AcknowledgeNext(), -1) << c.what;  // nothing left over
  }
}

TEST(Pic, ReadsRequestOrServiceRegisterAsSelected) {
  Pic pic;
  InitialiseLikeBios(pic);
  pic.RaiseIrq(5);
  EXPECT_EQ(pic.In(0x20), 0x20);  // IRR by default
  pic.AcknowledgeNext();
  pic.Out(0x20, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pic.In(0x20), 0x20);
  pic.Out(0x20, 0x20);
  EXPECT_EQ(pic.In(0x20), 0x00);
}

}  // namespace
}  // namespace pc
