Scene {
    width: 1280
    height: 720
    signedIn: false
}
