// placeholder translation unit until the reference host lands
namespace ludra::refhost {}
