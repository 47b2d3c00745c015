// A node's metadata as the user-property text, the keys the scene-file host
// reads itself, and the light-name rule.
#include <gtest/gtest.h>

#include "scenefile/userprops.h"

namespace {

TEST(NodeProperties, MetadataBecomesQuotedLines)
{
    aiNode node("Door");
    // The node owns its metadata and deletes it in its destructor, so it comes from new and the
    // test never frees it.
    node.mMetaData = new aiMetadata();
    node.mMetaData->Add("classname", aiString("polyentity"));
    node.mMetaData->Add("speed", int32_t(64));
    node.mMetaData->Add("open", true);
    node.mMetaData->Add("scale", 0.5f);
    // Double quotes inside a value come out as single ones, so the value cannot end its own quoted
    // text early.
    node.mMetaData->Add("say", aiString("a \"quoted\" word"));
    // The keys name and hidden go to their own fields, so seven entries give five lines of text.
    node.mMetaData->Add("name", aiString("DOOR_1"));
    node.mMetaData->Add("hidden", aiString("true"));
    NodeProperties props = ReadNodeProperties(&node);
    EXPECT_EQ(props.userText, "\"classname\" = \"polyentity\"\n"
                              "\"speed\" = \"64\"\n"
                              "\"open\" = \"1\"\n"
                              "\"scale\" = \"0.5\"\n"
                              "\"say\" = \"a 'quoted' word\"\n");
    EXPECT_EQ(props.name.value_or(""), "DOOR_1");
    EXPECT_TRUE(props.hidden);
}

TEST(NodeProperties, FbxNodesKeepTheirOwnTextAndVisibility)
{
    aiNode node("Crate");
    node.mMetaData = new aiMetadata();
    // Ready-made text is kept as it stands and closed with a newline; the remaining weight entry
    // then follows as a line of its own.
    node.mMetaData->Add("UserProperties", aiString("\"classname\" = \"world\""));
    node.mMetaData->Add("IsNull", false);
    // A Visibility of 0.0 hides the node, and neither it nor IsNull reaches the text.
    node.mMetaData->Add("Visibility", 0.0);
    node.mMetaData->Add("weight", int32_t(3));
    NodeProperties props = ReadNodeProperties(&node);
    EXPECT_EQ(props.userText, "\"classname\" = \"world\"\n\"weight\" = \"3\"\n");
    EXPECT_TRUE(props.hidden);
}

TEST(NodeProperties, LightNames)
{
    struct Case {
        const char* node;
        const char* nameProperty; // null for none
        // A dot followed by digits is dropped, so DIM_HALL.12 gives DIM_HALL. Lamp.blue and Lamp.
        // have no digits there, and .001 would leave nothing, so they stay whole. A name property
        // wins over the node's name.
        const char* light;
    } cases[] = {
        {"DIM_HALL", nullptr, "DIM_HALL"},    {"DIM_HALL.001", nullptr, "DIM_HALL"},
        {"DIM_HALL.12", nullptr, "DIM_HALL"}, {"Lamp.blue", nullptr, "Lamp.blue"},
        {"Lamp.", nullptr, "Lamp."},          {".001", nullptr, ".001"},
        {"Lamp.001", "KITCHEN", "KITCHEN"},
    };
    for (const Case& c : cases) {
        NodeProperties props;
        if (c.nameProperty)
            props.name = c.nameProperty;
        EXPECT_EQ(LightName(c.node, props), c.light) << c.node;
    }
}

} // namespace
