# The picture tests read the generated art from the build folder, so the art must exist first.
add_dependencies(kolvey_tst_art kolvey_art)
target_compile_definitions(kolvey_tst_art PRIVATE KOLVEY_ASSET_DIR="${KOLVEY_ASSET_DIR}"
    KOLVEY_ART_LAYOUT="${KOLVEY_ART_LAYOUT}")
