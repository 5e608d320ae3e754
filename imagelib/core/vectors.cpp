// Bands handed out as plain vectors or row arrays of a chosen type, and taken back into an image.
#include <cstdlib>
#include <cstring>

#include "core/image.h"
#include "core/image_parts.h"
#include "core/messages.h"

using namespace daxo::records;

// Copies an image's bands out into plain arrays and takes such arrays back in. unloadvec and
// unloadmat allocate the result, convert the samples with castVector and refuse a type narrower
// than that of band 0. uploadImage goes the other way and replaces each band's storage, sometimes
// by taking over the caller's own vectors. Both directions rely on a band being one contiguous
// block that starts at real_rows[0]. The two freeing routines release what the unloaders return
// and also undo a half-finished unload.
void freeVectors_DAXO(void** vectors, size_t count) {
  if (vectors == nullptr) return;
  for (size_t i = 0; i < count; ++i) std::free(vectors[i]);
  std::free(vectors);
}

// With per_pixel 0 there is one vector per band, otherwise one per pixel: a 2 x 2 image of 3 bands
// gives 3 vectors of 4 elements or 4 vectors of 3. The caller needs that same count for
// freeVectors_DAXO.
void** unloadvec(const Image* image, int data_type, int per_pixel) {
  const Matrix* band0 = image->image_ptr[0];
  if (!validType(data_type)) {
    reportError_DAXO("unloadvec", "shouldn't happen");
    return nullptr;
  }
  // Compares type codes, so it depends on the codes rising with the width of the type.
  if (data_type < band0->data_type) {
    reportError_DAXO("unloadvec", "requested type %s is narrower than the image's %s", dataTypeName(data_type),
                     dataTypeName(band0->data_type));
    return nullptr;
  }
  size_t pixels = elementsOf(band0), size = kElementSizes[data_type];
  size_t vectorCount = per_pixel ? pixels : image->bands;
  size_t vectorLength = per_pixel ? image->bands : pixels;
  // At least one pointer is requested, since calloc may answer a size of zero with null, which
  // would pass for a lack of memory.
  auto** vectors = static_cast<void**>(std::calloc(vectorCount > 0 ? vectorCount : 1, sizeof(void*)));
  if (vectors == nullptr) {
    reportError_DAXO("unloadvec", "Unable to allocate memory.\n");
    return nullptr;
  }
  for (size_t v = 0; v < vectorCount; ++v) {
    vectors[v] = std::malloc(vectorLength * size > 0 ? vectorLength * size : 1);
    if (vectors[v] == nullptr) {
      reportError_DAXO("unloadvec", "Unable to allocate memory.\n");
      // Entry v itself failed, so v is exactly the number of vectors to free.
      freeVectors_DAXO(vectors, v);
      return nullptr;
    }
  }
  if (!per_pixel) {
    for (uint32_t k = 0; k < image->bands; ++k)
      castVector(image->image_ptr[k]->real_rows[0], vectors[k], pixels, band0->data_type, data_type);
    return vectors;
  }
  size_t sourceSize = kElementSizes[band0->data_type];
  // Gathers one element at a time. From 1-byte samples to a 4-byte type, pixel 5 of band 2 is read
  // at byte 5 of that band and stored at byte 8 of vectors[5].
  for (size_t p = 0; p < pixels; ++p)
    for (uint32_t k = 0; k < image->bands; ++k)
      castVector(image->image_ptr[k]->real_rows[0] + p * sourceSize,
                 static_cast<unsigned char*>(vectors[p]) + k * size, 1, band0->data_type, data_type);
  return vectors;
}

// Each band is two allocations, the pointer array and the block its row 0 points to, so the block
// goes first.
void freeMatrices_DAXO(void*** matrices, uint32_t bands) {
  if (matrices == nullptr) return;
  for (uint32_t k = 0; k < bands; ++k) {
    if (matrices[k] == nullptr) continue;
    std::free(matrices[k][0]);
    std::free(matrices[k]);
  }
  std::free(matrices);
}

void*** unloadmat(const Image* image, int data_type) {
  const Matrix* band0 = image->image_ptr[0];
  if (!validType(data_type)) {
    reportError_DAXO("unloadmat", "shouldn't happen");
    return nullptr;
  }
  if (data_type < band0->data_type) {
    reportError_DAXO("unloadmat", "requested type %s is narrower than the image's %s", dataTypeName(data_type),
                     dataTypeName(band0->data_type));
    return nullptr;
  }
  auto*** matrices = static_cast<void***>(std::calloc(image->bands, sizeof(void**)));
  if (matrices == nullptr) {
    reportError_DAXO("unloadmat", "Unable to allocate memory.\n");
    return nullptr;
  }
  size_t size = kElementSizes[data_type];
  for (uint32_t k = 0; k < image->bands; ++k) {
    const Matrix* m = image->image_ptr[k];
    size_t rows = m->rows > 0 ? m->rows : 1;
    auto** rowPointers = static_cast<void**>(std::calloc(rows, sizeof(void*)));
    auto* block = static_cast<unsigned char*>(std::malloc(elementsOf(m) * size > 0 ? elementsOf(m) * size : 1));
    // This band is not yet in matrices, so its two parts are freed here, where a null one does no
    // harm; the k finished bands follow.
    if (rowPointers == nullptr || block == nullptr) {
      std::free(rowPointers);
      std::free(block);
      reportError_DAXO("unloadmat", "Unable to allocate memory.\n");
      freeMatrices_DAXO(matrices, k);
      return nullptr;
    }
    castVector(m->real_rows[0], block, elementsOf(m), m->data_type, data_type);
    for (uint32_t r = 0; r < m->rows; ++r) rowPointers[r] = block + static_cast<size_t>(r) * m->cols * size;
    // For a band without rows the loop sets nothing, and this keeps the block reachable for
    // freeMatrices_DAXO.
    rowPointers[0] = block;
    matrices[k] = rowPointers;
  }
  return matrices;
}

int uploadImage(Image* image, void** vectors, uint32_t bands, uint32_t rows, uint32_t cols, int data_type,
                int per_pixel) {
  if (bands != image->bands) {
    reportError_DAXO("uploadImage", "Number of bands must equal that of source Image");
    return 0;
  }
  if (!validType(data_type)) {
    reportError_DAXO("uploadImage", "Unsupported data type.\n");
    return 0;
  }
  size_t size = kElementSizes[data_type];
  size_t pixels = static_cast<size_t>(rows) * cols;
  for (uint32_t k = 0; k < bands; ++k) {
    Matrix* m = image->image_ptr[k];
    size_t planes = planesOf(m);
    auto** rowPointers = static_cast<unsigned char**>(std::calloc(rows * planes > 0 ? rows * planes : 1, sizeof(unsigned char*)));
    unsigned char* block = nullptr;
    if (rowPointers != nullptr) {
      // The vectors fill just the first plane. A band of several planes therefore needs a larger
      // block, whose other planes stay zero from calloc.
      if (per_pixel || planes > 1) {
        block = static_cast<unsigned char*>(std::calloc(pixels * planes > 0 ? pixels * planes : 1, size));
        if (block != nullptr) {
          if (per_pixel)
            for (size_t p = 0; p < pixels; ++p)
              std::memcpy(block + p * size, static_cast<unsigned char*>(vectors[p]) + k * size, size);
          else
            std::memcpy(block, vectors[k], pixels * size);
        }
      } else {
        // Nothing is copied, so the vector must come from malloc or calloc: a later upload frees
        // it through real_rows[0].
        block = static_cast<unsigned char*>(vectors[k]);
        vectors[k] = nullptr;  // the band owns it now
      }
    }
    if (block == nullptr) {
      std::free(rowPointers);
      reportError_DAXO("uploadImage", "Unable to allocate memory.\n");
      return 0;
    }
    // The old storage goes only once the new block exists, so a failed allocation leaves this
    // band's samples intact.
    std::free(m->real_rows[0]);
    std::free(m->real_rows);
    m->real_rows = rowPointers;
    m->real_rows[0] = block;
    m->rows = rows;
    m->cols = cols;
    m->data_type = static_cast<DataType>(data_type);
    pointRows(m);
  }
  return 1;
}

