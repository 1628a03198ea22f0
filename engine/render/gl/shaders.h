// GLSL sources of the renderer's programs. Each body compiles both as
// "#version 330 core" and as "#version 300 es" (the prefix is added at
// compile time), so the phone port reuses them unchanged.
#pragma once

namespace wyrm::gl {

// Vertex inputs shared by the mesh programs: position, normal, colour,
// outline normal (smoothed across hard edges), uv, the per-instance model
// matrix in 5..8, and in 9 the vertex's place on its own part (its bone's
// space for a skinned body), where surface patterns are sampled.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aOutlineNormal;
layout(location = 4) in vec2 aUv;
layout(location = 5) in vec4 aModel0;
layout(location = 6) in vec4 aModel1;
layout(location = 7) in vec4 aModel2;
layout(location = 8) in vec4 aModel3;
layout(location = 9) in vec3 aRest;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
uniform float uOutline;       // > 0: push the hull out by this much (world units at 10 m)
out vec3 vWorldPos;
out vec3 vNormal;
out vec4 vColor;
out vec3 vObjectPos;
out vec2 vUv;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  mat3 normalMat = transpose(inverse(mat3(model)));
  vec3 n = normalize(normalMat * aNormal);
  vec4 world = model * vec4(aPosition, 1.0);
  if (uOutline > 0.0) {
    vec3 on = normalize(normalMat * aOutlineNormal);
    // Grows with distance so the line keeps a similar width on screen.
    float dist = length(world.xyz - uCameraPos);
    world.xyz += on * uOutline * clamp(dist / 10.0, 0.4, 4.0);
  }
  vWorldPos = world.xyz;
  vNormal = n;
  vColor = aColor;
  vObjectPos = aRest;
  vUv = aUv;
  gl_Position = uViewProj * world;
}
)";

// Lighting shared by lit, dissolve, ice and stone: half-Lambert key light,
// cool fill from the other side, hemisphere ambient, warm rim, optional
// specular, and linear fog to the fog colour.
inline constexpr const char* kLightingCommon = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vColor;
in vec3 vObjectPos;
in vec2 vUv;
out vec4 fragColor;
uniform vec4 uColor;
uniform vec4 uRimColor;
uniform float uRimPower;
uniform float uUseSpecular;
uniform float uRampType;
uniform vec4 uEmission;
uniform vec3 uLightDir;
uniform vec4 uLightColor;
uniform vec4 uFillColor;
uniform vec4 uAmbient;
uniform vec3 uCameraPos;
uniform vec4 uFogColor;
uniform vec3 uFog;  // start, end, enabled
uniform sampler2D uMainTex;
uniform float uHasTex;

vec3 Shade(vec3 albedo, vec3 n, float glossBoost) {
  vec3 l = normalize(-uLightDir);
  vec3 v = normalize(uCameraPos - vWorldPos);
  float ndl = dot(n, l);
  float h = ndl * 0.5 + 0.5;
  h *= h;
  if (uRampType > 0.5) h = mix(h, smoothstep(0.18, 0.32, h) * 0.85 + 0.15, 0.55);
  vec3 fillDir = normalize(vec3(-l.x, 0.35, -l.z));
  float fill = max(dot(n, fillDir), 0.0) * 0.55;
  vec3 ambient = uAmbient.rgb * mix(0.7, 1.15, n.y * 0.5 + 0.5);
  vec3 lit = albedo * (ambient + uLightColor.rgb * h + uFillColor.rgb * fill);
  float rim = pow(1.0 - max(dot(n, v), 0.0), uRimPower) * (0.45 + 0.55 * max(ndl, 0.0) + 0.3);
  lit += uRimColor.rgb * uRimColor.a * rim;
  if (uUseSpecular > 0.5 || glossBoost > 0.0) {
    vec3 hv = normalize(l + v);
    lit += uLightColor.rgb * pow(max(dot(n, hv), 0.0), 48.0) * (0.35 + glossBoost);
  }
  return lit + uEmission.rgb;
}

vec3 Fog(vec3 c) {
  if (uFog.z < 0.5) return c;
  float d = length(vWorldPos - uCameraPos);
  float f = clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  return mix(c, uFogColor.rgb, f);
}

vec4 Albedo() {
  vec4 c = uColor * vColor;
  if (uHasTex > 0.5) c *= texture(uMainTex, vUv);
  return c;
}

// Cheap 3D value noise for dissolve edges and stone cracks.
float Hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.11, 0.17, 0.13));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float Noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(Hash(i), Hash(i + vec3(1, 0, 0)), f.x), mix(Hash(i + vec3(0, 1, 0)), Hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(Hash(i + vec3(0, 0, 1)), Hash(i + vec3(1, 0, 1)), f.x), mix(Hash(i + vec3(0, 1, 1)), Hash(i + vec3(1, 1, 1)), f.x), f.y),
             f.z);
}
)";

// Goes after kLightingCommon, which declares the inputs, fragColor and the functions called here.
// The normal is normalized again because interpolation between vertices shortens it. Fog comes
// last, so rim light and emission fade with distance too. Alpha is written as 1, so the alpha of
// colour and texture has no effect.
inline constexpr const char* kLitFragment = R"(
void main() {
  vec4 a = Albedo();
  fragColor = vec4(Fog(Shade(a.rgb, normalize(vNormal), 0.0)), 1.0);
}
)";

// Also built on kLightingCommon. The two noise weights add up to 1, which keeps n within -1..1: at
// uEdge -1 nothing is discarded, and raising it opens more holes. Sampling at vObjectPos keeps the
// pattern fixed to the part as the body moves. The glow covers the 0.16 above the edge, so with
// uEdge 0 a point at n 0.08 gets half of it. The step() switches the glow off at -1, where the
// lowest noise would otherwise light up on an intact body.
inline constexpr const char* kDissolveFragment = R"(
uniform float uEdge;
uniform vec4 uEdgeColor;
void main() {
  // Noise in -1..1; the surface burns away where it falls below the edge.
  float n = (Noise(vObjectPos * 4.0) * 0.7 + Noise(vObjectPos * 11.0) * 0.3) * 2.0 - 1.0;
  if (n < uEdge) discard;
  vec4 a = Albedo();
  vec3 c = Shade(a.rgb, normalize(vNormal), 0.0);
  // A glowing rim just ahead of the hole, bright whatever the light.
  float band = 1.0 - smoothstep(0.0, 0.16, n - uEdge);
  c = mix(c, uEdgeColor.rgb * 2.2, band * step(-0.999, uEdge));
  fragColor = vec4(Fog(c), 1.0);
}
)";

// fres is 0 where the surface faces the camera and 1 at the silhouette, so edges turn brighter and
// more opaque: an alpha of 0.5 becomes 0.9 there. The gloss boost of 0.6 switches the highlight on
// even when uUseSpecular is 0. Alpha is meaningful here, so it needs blending enabled to show.
inline constexpr const char* kIceFragment = R"(
void main() {
  vec4 a = Albedo();
  vec3 n = normalize(vNormal);
  vec3 v = normalize(uCameraPos - vWorldPos);
  float fres = pow(1.0 - max(dot(n, v), 0.0), 2.0);
  vec3 c = Shade(a.rgb, n, 0.6) + vec3(0.8, 0.95, 1.0) * fres * 0.6;
  fragColor = vec4(Fog(c), clamp(a.a + fres * 0.4, 0.0, 1.0));
}
)";

// The base is 35% grey albedo and 65% uColor, so vertex colours and texture survive only as faint
// brightness. A crack spans noise within 0.04 of 0.5: at 0.52 crack is 0.5 and the light drops to
// 70%, at 0.5 to 40%. Darkening after Shade() dims rim and emission inside cracks as well.
inline constexpr const char* kStoneFragment = R"(
void main() {
  vec4 a = Albedo();
  // Grey the albedo, then darken thin crack lines where the noise crosses 0.5.
  float g = dot(a.rgb, vec3(0.3, 0.59, 0.11));
  vec3 grey = mix(vec3(g), uColor.rgb, 0.65);
  float n = Noise(vObjectPos * 6.0);
  float crack = 1.0 - smoothstep(0.0, 0.04, abs(n - 0.5));
  float grain = Noise(vObjectPos * 25.0) * 0.15 + 0.85;
  vec3 c = Shade(grey * grain, normalize(vNormal), 0.0) * (1.0 - crack * 0.6);
  fragColor = vec4(Fog(c), 1.0);
}
)";

// Skips Shade(), so lights, rim and uEmission don't reach it. Fog changes the colour only; alpha
// passes through for blending.
inline constexpr const char* kUnlitFragment = R"(
void main() {
  vec4 a = Albedo();
  fragColor = vec4(Fog(a.rgb), a.a);
}
)";

// Stands alone with kMeshVertex: it declares its own inputs and uniforms, so putting
// kLightingCommon in front would declare them twice. The fog formula has to match Fog() there, or
// outlines would fade at a different rate than the bodies they surround. The 0.001 floor avoids
// dividing by zero when fog start and end are equal.
inline constexpr const char* kOutlineFragment = R"(
in vec3 vWorldPos;
in vec3 vNormal;
in vec4 vColor;
in vec3 vObjectPos;
in vec2 vUv;
out vec4 fragColor;
uniform vec4 uOutlineColor;
uniform vec3 uCameraPos;
uniform vec4 uFogColor;
uniform vec3 uFog;
void main() {
  vec3 c = uOutlineColor.rgb;
  if (uFog.z > 0.5) {
    float d = length(vWorldPos - uCameraPos);
    c = mix(c, uFogColor.rgb, clamp((d - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0));
  }
  fragColor = vec4(c, 1.0);
}
)";

// Positions are already in clip space, so no camera matrix applies. With z equal to w the depth is
// 1, the far plane; against a depth buffer cleared to 1 the test must accept equal values or be
// off.
inline constexpr const char* kSkyVertex = R"(
layout(location = 0) in vec2 aPosition;
out vec2 vNdc;
void main() {
  vNdc = aPosition;
  gl_Position = vec4(aPosition, 1.0, 1.0);
}
)";

// Turns each pixel back into a view ray through its far-plane point, so uInvViewProj and
// uCameraPos must come from the same camera. Both gradients start from uHorizon at y 0, which
// leaves no seam; the ground colour is complete by y -1/3. Cosine grows as the angle shrinks,
// hence the outer radius is the first smoothstep edge: with uSunSize 0.1 the disc is full within
// 0.085 radians and gone at 0.1. uSunDir points the opposite way to the uLightDir convention in
// Shade().
inline constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
out vec4 fragColor;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec4 uZenith;
uniform vec4 uHorizon;
uniform vec4 uGround;
uniform vec4 uSunColor;
uniform vec3 uSunDir;   // towards the sun
uniform float uSunSize;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPos);
  float y = dir.y;
  vec3 c;
  if (y >= 0.0) c = mix(uHorizon.rgb, uZenith.rgb, pow(clamp(y, 0.0, 1.0), 0.55));
  else c = mix(uHorizon.rgb, uGround.rgb, pow(clamp(-y * 3.0, 0.0, 1.0), 0.6));
  float s = dot(dir, normalize(uSunDir));
  float disc = smoothstep(cos(uSunSize), cos(uSunSize * 0.85), s);
  float glow = pow(max(s, 0.0), 24.0) * 0.35;
  c += uSunColor.rgb * (disc + glow);
  fragColor = vec4(c, 1.0);
}
)";

// There is no model matrix: corners must arrive in world space. Locations 1 and 2 hold uv and
// colour, unlike kMeshVertex, so the two can't share a vertex layout.
inline constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorldPos;
void main() {
  vUv = aUv;
  vColor = aColor;
  vWorldPos = aPosition;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// No texture is sampled; the shape comes from the uv's distance to the quad's centre. Fog depends
// on the blend mode: additive particles fade to black, which adds nothing, because adding the fog
// colour would brighten distant ones. Others fade to the fog colour.
inline constexpr const char* kParticleFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vWorldPos;
out vec4 fragColor;
uniform vec4 uColor;
uniform vec3 uCameraPos;
uniform vec4 uFogColor;
uniform vec3 uFog;
uniform float uAdditive;
void main() {
  float r = length(vUv * 2.0 - 1.0);
  float a = smoothstep(1.0, 0.2, r);
  vec4 c = vColor * uColor;
  vec3 rgb = c.rgb;
  if (uFog.z > 0.5) {
    float f = clamp((length(vWorldPos - uCameraPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    rgb = mix(rgb, uAdditive > 0.5 ? vec3(0.0) : uFogColor.rgb, f);
  }
  fragColor = vec4(rgb, c.a * a);
}
)";

// Maps 0..uScreen to -1..1 on both axes: x 480 on a width of 1920 gives -0.5. Y isn't flipped, so
// 0 lands on the -1 side. Both uScreen components must be non-zero.
inline constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Has no untextured path, so a plain coloured shape needs a white texel bound. The tint scales
// alpha too.
inline constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTex;
void main() {
  fragColor = vColor * texture(uTex, vUv);
}
)";

}  // namespace wyrm::gl
