Scene {
    width: 420
    height: 860
}
