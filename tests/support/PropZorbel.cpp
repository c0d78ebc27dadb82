// PropZorbel.cpp - the published properties of the test classes.
#include "PropZorbel.h"

#include "Z_Utils.h"

// Registers Label and Next as published properties; Next is itself a TTag pointer, which may point
// back at the same object.
Z_IMPLEMENT_CLASS(TTag) {
    P.Property("Label", &TTag::Label, &TTag::Label);
    P.Property("Next", &TTag::Next, &TTag::Next);
}

// Each Property call passes one member pointer as both getter and setter, except where a setter
// method or lambda is given instead.
Z_IMPLEMENT_CLASS(TPropZorbel) {
    P.Property("Count", &TPropZorbel::Count, &TPropZorbel::Count);
    P.Property("Small", &TPropZorbel::Small, &TPropZorbel::Small);
    P.Property("Unsigned", &TPropZorbel::Unsigned, &TPropZorbel::Unsigned);
    P.Property("Huge", &TPropZorbel::Huge, &TPropZorbel::Huge);
    P.Property("Letter", &TPropZorbel::Letter, &TPropZorbel::Letter);
    P.Property("Wide", &TPropZorbel::Wide, &TPropZorbel::Wide);
    P.Property("Shade", &TPropZorbel::Shade, &TPropZorbel::Shade);
    P.Property("Flag", &TPropZorbel::Flag, &TPropZorbel::Flag);
    P.Property("Shades", &TPropZorbel::Shades, &TPropZorbel::Shades);
    P.Property("Ratio", &TPropZorbel::Ratio, &TPropZorbel::Ratio);
    P.Property("Amount", &TPropZorbel::Amount, &TPropZorbel::Amount);
    // Born and Day share the member type TDateTime, so the type info passed here tells the
    // date-time apart from the date-only property.
    P.Property("Born", TypeInfo_DateTime(), &TPropZorbel::Born, &TPropZorbel::Born);
    P.Property("Day", TypeInfo_Date(), &TPropZorbel::Day, &TPropZorbel::Day);
    P.Property("Price", &TPropZorbel::Price, &TPropZorbel::Price);
    P.Property("Precise", &TPropZorbel::Precise, &TPropZorbel::Precise);
    P.Property("Title", &TPropZorbel::Title, &TPropZorbel::Title);
    // WideTitle is a plain QString member, made a wide string property only by the explicit
    // TypeInfo_WideString().
    P.Property("WideTitle", TypeInfo_WideString(), &TPropZorbel::WideTitle, &TPropZorbel::WideTitle);
    P.Property("Anything", &TPropZorbel::Anything, &TPropZorbel::Anything);
    P.Property("Partner", &TPropZorbel::Partner, &TPropZorbel::Partner);
    P.Property("Friend", &TPropZorbel::Friend, &TPropZorbel::Friend);
    P.Property("Tag", &TPropZorbel::Tag, &TPropZorbel::Tag);
    // Both accessors of Broken always throw EZorbelError, so reading or writing this property
    // takes the error path.
    P.Property("Broken", &TPropZorbel::Broken, &TPropZorbel::SetBroken);
    // Fixed has no member and no setter; its getter answers 5 for every object.
    P.ReadOnly("Fixed", [](const TPropZorbel&) { return qint32(5); });
    // Secret has no getter; writing it stores into WriteOnlyValue.
    P.WriteOnly<qint32>("Secret", &TPropZorbel::WriteOnlyValue);
}
