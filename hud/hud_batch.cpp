#include "hud/hud_batch.h"

#include "gl/gl_api.h"

#include <cstring>

namespace hud {

bool HudBatch::create() {
  if (vertexArray != 0) return true;
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &vertexBuffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  for (unsigned i = 0; i < 3; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, 4, GL_FLOAT, 0, sizeof(HudVertex),
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(16 * i)));
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return vertexArray != 0 && vertexBuffer != 0;
}

void HudBatch::release() {
  if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
  if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
  vertexBuffer = 0;
  vertexArray = 0;
  bufferCapacity = 0;
  uploadedVertices = 0;
  vertices.clear();
}

namespace {

void setVertex(HudVertex& v, float x, float y, float s, float t, const float a[4], const float b[4]) {
  v.posUV[0] = x;
  v.posUV[1] = y;
  v.posUV[2] = s;
  v.posUV[3] = t;
  std::memcpy(v.a, a, sizeof v.a);
  std::memcpy(v.b, b, sizeof v.b);
}

}  // namespace

void QuadList::addQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                       const float a[4], const float b[4]) {
  HudVertex c[4];
  setVertex(c[0], x0, y0, s0, t0, a, b);
  setVertex(c[1], x1, y0, s1, t0, a, b);
  setVertex(c[2], x1, y1, s1, t1, a, b);
  setVertex(c[3], x0, y1, s0, t1, a, b);
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i : order) vertices.push_back(c[i]);
}

void QuadList::addCornerQuad(const float p0[2], const float p1[2], const float p2[2], const float p3[2], float s0,
                             float t0, float s1, float t1, const float* a2, const float* b) {
  static const float kZero[4] = {0, 0, 0, 0};
  const float* colour = b ? b : kZero;
  const float ax = a2 ? a2[0] : 0.0f;
  const float ay = a2 ? a2[1] : 0.0f;
  const float* p[4] = {p0, p1, p2, p3};
  const float unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float st[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
  HudVertex c[4];
  for (int i = 0; i < 4; ++i) {
    const float a[4] = {ax, ay, unit[i][0], unit[i][1]};
    setVertex(c[i], p[i][0], p[i][1], st[i][0], st[i][1], a, colour);
  }
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int i : order) vertices.push_back(c[i]);
}

void HudBatch::upload(const QuadList& list) {
  uploadedVertices = 0;
  if (vertexBuffer == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  const std::uint64_t n = static_cast<std::uint64_t>(list.vertices.size()) * sizeof(HudVertex);
  if (bufferCapacity < n) {
    bufferCapacity = n > kMinCapacity ? n : kMinCapacity;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity), nullptr, GL_DYNAMIC_DRAW);
  } else {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bufferCapacity), nullptr, GL_DYNAMIC_DRAW);
    if (n == 0) {
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      return;
    }
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n), list.vertices.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  uploadedVertices = list.vertexCount();
}

void HudBatch::drawRange(int first, int count) const {
  if (vertexArray == 0 || count <= 0 || first < 0 || first + count > uploadedVertices) return;
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, first, count);
}

}  // namespace hud
