# The picture tests read the generated art from the build folder, so the art must exist first.
add_dependencies(kolvey_tst_art_sheet kolvey_art)
target_compile_definitions(kolvey_tst_art_sheet PRIVATE KOLVEY_ASSET_DIR="${KOLVEY_ASSET_DIR}"
    KOLVEY_ART_LAYOUT="${KOLVEY_ART_LAYOUT}")
