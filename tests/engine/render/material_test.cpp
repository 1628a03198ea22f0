/*
 * Checks the shader table and the Material values laid over it. A read goes to the material's own
 * value first and falls back to the shader's default, so the tests compare reads before and after
 * a write, a copy or a change of shader. Loading from JSON ends in a usable material or in an
 * error that names the file and the faulty field. The tests build their own materials and share
 * just the shader table.
 */
#include "engine/render/material.h"

#include <gtest/gtest.h>

namespace wyrm {
namespace {

TEST(Shader, LookupByNameAndOutlineCounterparts) {
  for (const char* name : {"Lit", "Lit Outline", "Dissolve", "Ice", "Stone", "Unlit", "Particles", "UI", "Sky"})
    EXPECT_NE(FindShader(name), nullptr) << name;
  // The lookup is case-sensitive: "Lit" is found above, "lit" is not.
  EXPECT_EQ(FindShader("lit"), nullptr);
  // Every outlined shader has its plain counterpart (the outline is removed by name).
  for (const Shader& s : AllShaders()) {
    const std::string name(s.name);
    const auto at = name.find(" Outline");
    if (at == std::string::npos) continue;
    // " Outline" is 8 characters long, so at + 8 resumes right after it. For "Lit Outline", at is
    // 3 and the result is "Lit"; text following the word is kept.
    const Shader* plain = FindShader(name.substr(0, at) + name.substr(at + 8));
    ASSERT_NE(plain, nullptr) << name;
    EXPECT_EQ(plain->program, s.program);
    EXPECT_EQ(s.DefaultFloat(props::kUseOutline), 1.f);
    EXPECT_EQ(plain->DefaultFloat(props::kUseOutline), 0.f);
  }
}

TEST(Material, UnsetPropertiesReadTheShaderDefaults) {
  Material m(*FindShader("Dissolve"));
  // Nothing has been set yet, so -1 comes from the shader, and HasFloat counts such a default as
  // present.
  EXPECT_EQ(m.GetFloat(props::kEdge), -1.f);
  EXPECT_TRUE(m.HasFloat(props::kEdge));
  EXPECT_FALSE(m.HasFloat(PropertyToId("_Nope")));
  // A property unknown to both shader and material reads as 0 instead of failing, so HasFloat is
  // the way to tell the two apart.
  EXPECT_EQ(m.GetFloat(PropertyToId("_Nope")), 0.f);
  m.SetFloat(props::kEdge, 0.25f);
  EXPECT_EQ(m.GetFloat("_Edge"), 0.25f);
  m.SetShader(*FindShader("Lit"));  // values set on the material survive a shader change
  EXPECT_EQ(m.GetFloat(props::kEdge), 0.25f);
  EXPECT_EQ(m.color(), Color(1));
}

TEST(Material, CopiesAreIndependentAndWritesBumpTheVersion) {
  Material a(*FindShader("Lit Outline"), "body");
  a.SetColor({1, 0, 0, 1});
  Material b(a);
  // Taken after the copy, so only the writes to b can account for a difference. The test asks for
  // a change, not for a particular step.
  const uint32_t v = b.version();
  b.SetColor({0, 0, 1, 1});
  b.SetFloat(props::kUseOutline, 0.f);
  EXPECT_NE(b.version(), v);
  EXPECT_EQ(a.color(), Color(1, 0, 0, 1));
  EXPECT_EQ(a.GetFloat(props::kUseOutline), 1.f);
  EXPECT_EQ(b.GetFloat(props::kUseOutline), 0.f);
  auto img = std::make_shared<const Image>(2, 2);
  b.SetTexture(props::kMainTex, img);
  EXPECT_EQ(b.GetTexture(props::kMainTex), img);
  EXPECT_EQ(a.GetTexture(props::kMainTex), nullptr);
}

TEST(Material, FromJsonReadsValuesAndNamesBadFields) {
  auto ok = Material::FromJson(
      R"({"shader":"Lit Outline","color":[0.5,0.25,1],"floats":{"_RampType":0},"colors":{"_RimColor":[1,1,1,0.5]}})",
      "materials/knight.json");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->shader().name, "Lit Outline");
  // Three numbers are enough for a colour: alpha becomes 1.
  EXPECT_EQ(ok->color(), Color(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(ok->GetFloat(props::kRampType), 0.f);
  EXPECT_EQ(ok->GetColor(props::kRimColor), Color(1, 1, 1, 0.5f));

  struct Case {
    const char* json;
    const char* mention;
  };
  // The second string must appear in the error. A colour of two numbers is too short, and an
  // unknown key such as "colour" is refused, so a misspelt field does not pass unnoticed.
  const Case bad[] = {
      {"[1,2]", "not a JSON object"},
      {R"({"shader":"Shiny"})", "Shiny"},
      {R"({"color":[1,2]})", "color"},
      {R"({"floats":{"_Edge":"x"}})", "_Edge"},
      {R"({"colors":{"_RimColor":[1,"a",1]}})", "_RimColor"},
      {R"({"colour":[1,1,1]})", "colour"},
  };
  for (const Case& c : bad) {
    auto r = Material::FromJson(c.json, "materials/bad.json");
    ASSERT_FALSE(r.ok()) << c.json;
    EXPECT_NE(r.error().find("materials/bad.json"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.mention), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace wyrm

namespace wyrm {
namespace {

// An unset emission or outline colour must read as none, never as the white
// fallback: a dissolving body or a stone shell would glow white.
TEST(Shader, LitProgramsAddNoLightOfTheirOwnByDefault) {
  for (const Shader& s : AllShaders()) {
    if (s.program != ShaderProgram::Lit && s.program != ShaderProgram::Dissolve && s.program != ShaderProgram::Ice &&
        s.program != ShaderProgram::Stone)
      continue;
    const Material m(s);
    EXPECT_EQ(m.GetColor(props::kEmission), Color(0, 0, 0, 1)) << s.name;
    // The switch is stored as a float, so 0.5 separates off (0) from on (1).
    if (m.GetFloat(props::kUseOutline) > 0.5f) {
      EXPECT_LT(m.GetColor(props::kOutlineColor).r, 0.5f) << s.name;
    }
  }
}

}  // namespace
}  // namespace wyrm
