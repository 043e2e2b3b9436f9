/*
 * Chooses the fallback resizer at compile time, so each build includes and creates just one
 * implementation, and callers see only the interface and own the returned object.
 */
#include "src/features/image_processing/data/repositories/in_process_image_resizer.hpp"

#ifdef _WIN32
#include "src/features/image_processing/data/repositories/pipeline_image_resizer_repository.hpp"
#else
#include "src/features/image_processing/data/repositories/portable_image_resizer_repository.hpp"
#endif

namespace quorvel {

std::unique_ptr<IImageResizerRepository> makeInProcessImageResizer() {
#ifdef _WIN32
    return std::make_unique<PipelineImageResizerRepository>();
#else
    return std::make_unique<PortableImageResizerRepository>();
#endif
}

}  // namespace quorvel
