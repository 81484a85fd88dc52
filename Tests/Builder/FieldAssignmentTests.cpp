/*
 * Checks that AssignFields writes JSON values into the fields of a ParticleAnimator, tests each
 * value against its field's type, and on any error leaves the object untouched. The fixture
 * creates and resets an object for each test and gives it a TableResolver; the Assign helper
 * parses the text, turns each top-level member into one FieldAssignment whose path is
 * /fields/NAME, and returns an empty BuildError on success. Success cases rebuild the object
 * before each case, while error cases share one object and rely on failures changing nothing.
 */
#include "BuilderTestClasses.h"
#include "FieldAssignment.h"
#include "JsonFile.h"
#include "Core/Object/ClassRegistry.h"
#include "Core/Object/ObjectStore.h"
#include "Scene/GameObject.h"
#include "Scene/Transform.h"
#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace
{
using btest::ParticleAnimator;

// Answers references named {"ref": NAME} from a fixed table of (instance ID, class ID).
class TableResolver : public ReferenceResolver
{
public:
    std::map<std::string, std::pair<int32_t, int32_t>> targets;
    // Resolution succeeds only for an object whose "ref" member is a string found in targets; any
    // other value, including an unknown name, fails with "no such target".
    bool Resolve(const rapidjson::Value& value, int32_t& instanceID, int32_t& classID, std::string& reason) override
    {
        auto found = value.IsObject() && value.HasMember("ref") && value["ref"].IsString()
                         ? targets.find(value["ref"].GetString())
                         : targets.end();
        if (found == targets.end())
        {
            reason = "no such target";
            return false;
        }
        instanceID = found->second.first;
        classID = found->second.second;
        return true;
    }
};

class FieldAssignmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterBuilderTestClasses();
        m_Object = static_cast<ParticleAnimator*>(
            CreateObjectOfClass(ParticleAnimator::kClassID, 0, kMemBaseObject, CreationMode::Normal));
        ASSERT_NE(m_Object, nullptr);
        m_Object->Reset();
        // Three targets of different classes, so tests can check both the stored instance IDs and
        // the class check against each reference field's target type.
        m_Resolver.targets = {{"transform", {1000, Transform::kClassID}},
                              {"gameObject", {1002, GameObject::kClassID}},
                              {"other", {1004, ParticleAnimator::kClassID}}};
    }
    void TearDown() override { DestroySingleObject(m_Object); }

    // Assigns every member of the JSON object text as a top-level field; the error is empty on success.
    BuildError Assign(const std::string& text, bool withResolver = true)
    {
        BuildError error;
        rapidjson::Document document;
        EXPECT_TRUE(ParseJsonText(text, "test.json", document, error)) << error.Format();
        std::vector<FieldAssignment> fields;
        for (auto& member : document.GetObject())
            fields.push_back({member.name.GetString(), &member.value,
                              JsonPathMember("/fields", member.name.GetString())});
        // Without a resolver AssignFields receives null, and the last test shows it then refuses
        // references.
        if (AssignFields(*m_Object, fields, withResolver ? &m_Resolver : nullptr, error))
            return BuildError();
        return error;
    }

    ParticleAnimator* m_Object = nullptr;
    TableResolver m_Resolver;
};

struct SuccessCase
{
    const char* json;
    std::function<void(const ParticleAnimator&)> check;
};

TEST_F(FieldAssignmentTest, ValuesOfEveryKindLandInTheirFieldsAndTheRestKeepDefaults)
{
    const SuccessCase cases[] = {
        {R"({"m_Count": 42})", [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Count, 42); }},
        {R"({"m_Big": 1099511627776})", [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Big, int64_t(1) << 40); }},
        {R"({"m_Speed": 2.25, "m_Precise": 0.125})",
         [](const ParticleAnimator& o) {
             // Both values are exact binary fractions, so exact equality holds after the
             // conversion to float.
             EXPECT_EQ(o.m_Speed, 2.25f);
             EXPECT_EQ(o.m_Precise, 0.125);
         }},
        // A bool and two small fields before an aligned 16-bit field: neighbours keep their values.
        {R"({"m_Flag": false, "m_Tiny": -128})",
         [](const ParticleAnimator& o) {
             EXPECT_FALSE(o.m_Flag);
             EXPECT_EQ(o.m_Small, 3);
             EXPECT_EQ(o.m_Tiny, -128);
             EXPECT_EQ(o.m_Short, 600);
         }},
        {R"({"m_Small": true, "m_Short": 65535})",
         [](const ParticleAnimator& o) {
             // A bool is accepted for the uint8_t field and stored as 1, while the error cases
             // show m_Flag refusing the number 1; 65535 is the largest value m_Short takes.
             EXPECT_EQ(o.m_Small, 1);
             EXPECT_EQ(o.m_Short, 65535);
             EXPECT_EQ(o.m_Count, 7);
         }},
        // A longer string shifts everything after it; the following fields still read back.
        {R"({"m_Label": "a much longer label than before"})",
         [](const ParticleAnimator& o) {
             EXPECT_EQ(o.m_Label, "a much longer label than before");
             EXPECT_EQ(o.m_Offset, Vector3f(1, 2, 3));
             EXPECT_EQ(o.m_Numbers, (std::vector<int32_t>{1, 2}));
         }},
        {R"({"m_Label": ""})", [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Label, ""); }},
        {R"({"m_Offset": [4, 5, 6]})", [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Offset, Vector3f(4, 5, 6)); }},
        {R"({"m_Offset": {"y": 9}})", [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Offset, Vector3f(1, 9, 3)); }},
        {R"({"m_Turn": [0, 0, 0.5, 0.75]})",
         [](const ParticleAnimator& o) {
             // The array form of a quaternion lists x, y, z, w, so the third and fourth values
             // land in z and w.
             EXPECT_EQ(o.m_Turn.z, 0.5f);
             EXPECT_EQ(o.m_Turn.w, 0.75f);
         }},
        {R"({"m_Numbers": []})", [](const ParticleAnimator& o) { EXPECT_TRUE(o.m_Numbers.empty()); }},
        {R"({"m_Numbers": [9, 8, 7, 6]})",
         [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Numbers, (std::vector<int32_t>{9, 8, 7, 6})); }},
        {R"({"m_Names": ["x", "yy", ""]})",
         [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Names, (std::vector<std::string>{"x", "yy", ""})); }},
        {R"({"m_Weights": {"c": 3, "b": 2}})",
         [](const ParticleAnimator& o) { EXPECT_EQ(o.m_Weights, (std::map<std::string, float>{{"b", 2}, {"c", 3}})); }},
        {R"({"m_ByID": {"7": "seven", "-3": "minus three"}})",
         [](const ParticleAnimator& o) {
             // String keys are parsed as integers, and a map ends up with exactly the given pairs:
             // in the case before, the default "a" entry of m_Weights is gone. The next case gives
             // the same kind of map as an array of key-value pairs.
             EXPECT_EQ(o.m_ByID, (std::map<int32_t, std::string>{{-3, "minus three"}, {7, "seven"}}));
         }},
        {R"({"m_ByID": [[5, "five"]]})",
         [](const ParticleAnimator& o) { EXPECT_EQ(o.m_ByID, (std::map<int32_t, std::string>{{5, "five"}})); }},
        {R"({"m_Nested": {"text": "inner"}})",
         [](const ParticleAnimator& o) {
             // A partial object updates only the named member; number and direction keep
             // NestedValue's defaults.
             EXPECT_EQ(o.m_Nested.number, 5);
             EXPECT_EQ(o.m_Nested.text, "inner");
             EXPECT_EQ(o.m_Nested.direction, Vector3f(0, 1, 0));
         }},
        // Elements beyond the default count start from zero.
        {R"({"m_NestedList": [{"number": 1, "text": "one"}, {"direction": [1, 1, 1]}]})",
         [](const ParticleAnimator& o) {
             ASSERT_EQ(o.m_NestedList.size(), 2u);
             EXPECT_EQ(o.m_NestedList[0].number, 1);
             EXPECT_EQ(o.m_NestedList[0].text, "one");
             // New elements start from zero rather than from NestedValue's initializers, so
             // element 1 reads number 0, not 5.
             EXPECT_EQ(o.m_NestedList[1].number, 0);
             EXPECT_EQ(o.m_NestedList[1].direction, Vector3f(1, 1, 1));
         }},
        {R"({"m_Target": {"ref": "transform"}, "m_Owner": {"ref": "gameObject"}, "m_Anything": {"ref": "other"}})",
         [](const ParticleAnimator& o) {
             // Each reference field stores the instance ID from the resolver; m_Anything, a
             // PPtr<Object>, takes a ParticleAnimator.
             EXPECT_EQ(o.m_Target.GetInstanceID(), 1000);
             EXPECT_EQ(o.m_Owner.GetInstanceID(), 1002);
             EXPECT_EQ(o.m_Anything.GetInstanceID(), 1004);
         }},
        {R"({"m_Links": [{"ref": "transform"}, null, {"ref": "other"}]})",
         [](const ParticleAnimator& o) {
             ASSERT_EQ(o.m_Links.size(), 3u);
             EXPECT_EQ(o.m_Links[0].GetInstanceID(), 1000);
             // A null element becomes an empty reference with instance ID 0.
             EXPECT_EQ(o.m_Links[1].GetInstanceID(), 0);
             EXPECT_EQ(o.m_Links[2].GetInstanceID(), 1004);
         }},
    };
    for (const SuccessCase& c : cases)
    {
        SCOPED_TRACE(c.json);
        // TearDown then SetUp gives each case a newly created object with default values, so one
        // case's writes cannot satisfy another's check.
        TearDown();
        SetUp();
        BuildError error = Assign(c.json);
        ASSERT_EQ(error.reason, "") << error.Format();
        c.check(*m_Object);
    }
}

TEST_F(FieldAssignmentTest, ANullReferenceClearsAReferenceThatWasSet)
{
    // Both calls write to the same object, so the second must overwrite the reference set by the
    // first.
    ASSERT_EQ(Assign(R"({"m_Target": {"ref": "transform"}})").reason, "");
    ASSERT_EQ(Assign(R"({"m_Target": null})").reason, "");
    EXPECT_EQ(m_Object->m_Target.GetInstanceID(), 0);
}

struct ErrorCase
{
    const char* json;
    const char* where;
    const char* reason; // a part of the reason
};

TEST_F(FieldAssignmentTest, WrongValuesNameTheirPathAndReasonAndChangeNothing)
{
    // Paths grow by member names and array indices, as in /fields/m_Numbers/1. Integer limits are
    // exact: 2147483648 is one above the int32_t maximum, 256 one above uint8_t, -129 one below
    // int8_t, -1 one below uint16_t. Reference fields check the target's class, so a GameObject is
    // refused for both a Transform and a Component field.
    const ErrorCase cases[] = {
        {R"({"m_Nope": 1})", "/fields/m_Nope", "unknown field \"m_Nope\""},
        {R"({"m_Count": "x"})", "/fields/m_Count", "expected an integer, found a string"},
        {R"({"m_Count": 1.5})", "/fields/m_Count", "found a fraction"},
        {R"({"m_Count": null})", "/fields/m_Count", "null is not a value"},
        {R"({"m_Count": 2147483648})", "/fields/m_Count", "does not fit"},
        {R"({"m_Small": 256})", "/fields/m_Small", "does not fit"},
        {R"({"m_Tiny": -129})", "/fields/m_Tiny", "does not fit"},
        {R"({"m_Short": -1})", "/fields/m_Short", "does not fit"},
        {R"({"m_Speed": 1e300})", "/fields/m_Speed", "does not fit a float"},
        {R"({"m_Speed": true})", "/fields/m_Speed", "expected a number"},
        {R"({"m_Flag": 1})", "/fields/m_Flag", "expected a boolean"},
        {R"({"m_Label": 5})", "/fields/m_Label", "expected a string"},
        {R"({"m_Offset": [1, 2]})", "/fields/m_Offset", "expected 3 values"},
        {R"({"m_Offset": {"w": 1}})", "/fields/m_Offset/w", "unknown field \"w\" of Vector3f"},
        {R"({"m_Offset": "up"})", "/fields/m_Offset", "expected an object"},
        {R"({"m_Numbers": {"a": 1}})", "/fields/m_Numbers", "expected an array"},
        {R"({"m_Numbers": [1, "two"]})", "/fields/m_Numbers/1", "expected an integer"},
        {R"({"m_ByID": {"x": "y"}})", "/fields/m_ByID/x", "is not a number"},
        {R"({"m_Weights": {"a": "heavy"}})", "/fields/m_Weights/a", "expected a number"},
        {R"({"m_Nested": {"number": "x"}})", "/fields/m_Nested/number", "expected an integer"},
        {R"({"m_NestedList": [{}, {"bad": 1}]})", "/fields/m_NestedList/1/bad", "unknown field \"bad\""},
        {R"({"m_Target": {"ref": "missing"}})", "/fields/m_Target", "no such target"},
        {R"({"m_Target": {"ref": "gameObject"}})", "/fields/m_Target", "names a GameObject, but the field holds a Transform"},
        {R"({"m_Links": [{"ref": "gameObject"}]})", "/fields/m_Links/0", "but the field holds a Component"},
        {R"({"m_Count": 99, "m_Label": []})", "/fields/m_Label", "expected a string"},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.json);
        BuildError error = Assign(c.json);
        EXPECT_EQ(error.where, c.where);
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.reason;
        // The object is not rebuilt between these cases, so these checks also show that no earlier
        // case changed it; in the last case the valid 99 for m_Count is not written either,
        // because m_Label fails.
        EXPECT_EQ(m_Object->m_Count, 7);
        EXPECT_EQ(m_Object->m_Label, "default");
        EXPECT_EQ(m_Object->m_Target.GetInstanceID(), 0);
    }
}

TEST_F(FieldAssignmentTest, ReferencesWithoutAResolverAndFieldsSetTwiceAreRefused)
{
    // Without a resolver a reference value is refused rather than left empty.
    BuildError error = Assign(R"({"m_Target": {"ref": "transform"}})", false);
    EXPECT_NE(error.reason.find("references are not allowed here"), std::string::npos) << error.reason;

    rapidjson::Value one(1);
    rapidjson::Value two(2);
    // FieldAssignment is built directly here from a field name, a pointer to the value, and the
    // path used in errors.
    std::vector<FieldAssignment> twice = {{"m_Count", &one, "first"}, {"m_Count", &two, "/second"}};
    ASSERT_FALSE(AssignFields(*m_Object, twice, nullptr, error));
    // The error is placed at the second assignment, its reason quotes the first one's path, and
    // the first value is not applied either.
    EXPECT_EQ(error.where, "/second");
    EXPECT_NE(error.reason.find("already set (first)"), std::string::npos) << error.reason;
    EXPECT_EQ(m_Object->m_Count, 7);
}
} // namespace
