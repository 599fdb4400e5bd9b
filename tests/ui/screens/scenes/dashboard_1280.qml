Scene {
    width: 1280
    height: 900
}
