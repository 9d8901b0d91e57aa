// CFBridgingTests.cpp: Core Foundation objects carried as objects.
#include <Foundation/NSArray.h>
#include <Foundation/NSCFType.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

namespace {

class Shape : public CFType {
public:
    explicit Shape(int* destroyed) : m_destroyed(destroyed) { }
    ~Shape() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

class Ink : public CFType { };

}

TEST(CFBridgingTest, CarriesKeepsAndCastsBackByType)
{
    int destroyed = 0;
    Ref<NSArray> list;
    {
        Ref<Shape> shape = make<Shape>(&destroyed);
        Ref<NSObject> carried = CFBridgingObject(shape.get());
        EXPECT_EQ(CFBridgingCast<Shape>(carried.get()), shape.get());
        EXPECT_EQ(CFBridgingCast<Ink>(carried.get()), nullptr) << "another type";
        EXPECT_TRUE(carried->isEqual(CFBridgingObject(shape.get()).get())) << "the same object, carried twice";
        EXPECT_EQ(carried->hash(), CFBridgingObject(shape.get())->hash());
        list = NSArray::arrayWithObject(carried.get());
    }
    EXPECT_EQ(destroyed, 0) << "the array keeps the carrier, the carrier the object";
    EXPECT_NE(CFBridgingCast<Shape>(list->objectAtIndex(0)), nullptr);
    list = nullptr;
    EXPECT_EQ(destroyed, 1);

    EXPECT_FALSE(CFBridgingObject(static_cast<Shape*>(nullptr)));
    EXPECT_EQ(CFBridgingCast<Shape>(nullptr), nullptr);
    EXPECT_EQ(CFBridgingCast<Shape>(NSSTR("text")), nullptr);
    Ref<Ink> ink = make<Ink>();
    EXPECT_FALSE(CFBridgingObject(ink.get())->isEqual(CFBridgingObject(make<Ink>().get()).get())) << "other objects";
}
